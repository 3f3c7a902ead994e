#include "resident_engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

// Tesseract's own thresholder, from its source: the public interface has no
// way to hand over an image without a full copy of it.
#include "image.h"
#include "thresholder.h"

namespace winrt_standin {
namespace {

// Takes a Pix as it is. ImageThresholder::SetImage copies the image it is
// given; at 16 megapixels that copy is as large as the bitmap itself. This
// sets what SetImage sets (Tesseract 5.3.0), with the Pix in place of the
// copy; Tesseract only reads it, so it may be the bitmap's own.
class TakingThresholder final : public tesseract::ImageThresholder {
 public:
  void Take(Pix* pix) {
    pix_.destroy();
    pix_ = pix;
    image_width_ = pixGetWidth(pix);
    image_height_ = pixGetHeight(pix);
    pix_channels_ = pixGetDepth(pix) / 8;
    pix_wpl_ = pixGetWpl(pix);
    scale_ = 1;
    estimated_res_ = yres_ = pixGetYRes(pix);
    Init();
  }
};

class TesseractEngine final : public ResidentEngine, private tesseract::TessBaseAPI {
 public:
  bool Init(const std::string& folder, const std::string& code) override {
    // Tesseract's messages go nowhere (see resident_engines.cpp).
    SetVariable("debug_file", "/dev/null");
    // The command line's engine mode for this data, and its page layout
    // analysis (the API's default reads the page as one block, so columns
    // merge line by line).
    if (TessBaseAPI::Init(folder.c_str(), code.c_str(), tesseract::OEM_DEFAULT) != 0) return false;
    SetPageSegMode(tesseract::PSM_AUTO);
    return true;
  }

  bool Recognize(Pix* pix, std::vector<std::string>* lines) override {
    lines->clear();
    if (!TakeImage(pix)) return false;
    const bool recognized = TessBaseAPI::Recognize(nullptr) == 0;
    if (recognized) ReadLines(lines);
    // The image and the page's results go; the language data stays.
    Clear();
    return recognized;
  }

 private:
  bool TakeImage(Pix* pix) {
    // The API owns its thresholder and deletes it when it ends; one set
    // before the first image serves every image after it.
    if (thresholder_ == nullptr) thresholder_ = new TakingThresholder;
    if (!InternalSetImage()) {
      pixDestroy(&pix);
      return false;
    }
    static_cast<TakingThresholder*>(thresholder_)->Take(pix);
    SetInputImage(thresholder_->GetPixRect());
    return true;
  }

  void ReadLines(std::vector<std::string>* lines) {
    std::unique_ptr<tesseract::ResultIterator> iterator(GetIterator());
    if (!iterator) return;
    do {
      std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (text) lines->emplace_back(text.get());
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
  }
};

}  // namespace

std::unique_ptr<ResidentEngine> CreateResidentEngine() {
  return std::make_unique<TesseractEngine>();
}

}  // namespace winrt_standin
