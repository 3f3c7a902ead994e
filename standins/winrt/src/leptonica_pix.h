// An owned Leptonica image.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace winrt_standin {

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using UniquePix = std::unique_ptr<Pix, PixDeleter>;

}  // namespace winrt_standin
