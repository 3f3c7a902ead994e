#ifndef FLUTTER_CODEC_INSTANCES_H_
#define FLUTTER_CODEC_INSTANCES_H_

#include <map>
#include <memory>
#include <mutex>

#include "flutter/standard_codec_serializer.h"

namespace flutter::internal {

// One long-lived codec of type Codec per serializer, made on first request.
template <typename Codec, typename Make>
const Codec& CodecForSerializer(const StandardCodecSerializer* serializer, Make make) {
  static std::mutex mutex;
  static std::map<const StandardCodecSerializer*, std::unique_ptr<Codec>> codecs;
  if (!serializer) serializer = &StandardCodecSerializer::GetInstance();
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Codec>& codec = codecs[serializer];
  if (!codec) codec = make(serializer);
  return *codec;
}

}  // namespace flutter::internal

#endif  // FLUTTER_CODEC_INSTANCES_H_
