// One initialised Tesseract, laid out as the command line runs it: page
// layout analysis, the image's own resolution (or Tesseract's estimate
// when the file states none), colour thresholded as colour.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace winrt_standin {

class ResidentEngine {
 public:
  virtual ~ResidentEngine() = default;

  // Loads `code`'s data from `folder`; false when it does not load.
  virtual bool Init(const std::string& folder, const std::string& code) = 0;
  // Recognises `pix` (8-bit grey or 32-bit colour, its resolution set or
  // 0), which the engine takes over, into UTF-8 text lines in reading
  // order, each with the break Tesseract ends it with. The image and the
  // results are let go before it returns; the loaded data stays.
  virtual bool Recognize(Pix* pix, std::vector<std::string>* lines) = 0;
};

std::unique_ptr<ResidentEngine> CreateResidentEngine();

}  // namespace winrt_standin
