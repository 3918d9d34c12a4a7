// Picture files of the snap-in's picture folder: only a whole bitmap with
// the "BM" mark becomes a picture, and a picture always has a size.
#include <QByteArray>

#include <cstdint>

#include "fuzz_check.h"
#include "panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto image = tobrin::decode_picture(bytes);
  if (!image) return 0;
  FUZZ_CHECK(size >= 14 && data[0] == 'B' && data[1] == 'M');
  FUZZ_CHECK(!image->isNull() && image->width() > 0 && image->height() > 0);
  return 0;
}
