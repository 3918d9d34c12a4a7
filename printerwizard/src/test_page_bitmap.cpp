#include "test_page_bitmap.h"

#include <QImage>

#include "platform/bytes.h"

namespace jastel {

namespace {

constexpr int kSize = 48;
// 16 colours; the picture uses black, grey, white and the blue of the paper's print.
constexpr uint32_t kPalette[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x0000C0};

// A printer seen from the front: paper standing out of the top, the body
// and its output slot, drawn row by row from the top.
uint8_t pixel(int x, int y) {
  const bool paper = x >= 14 && x < 34 && y >= 4 && y < 22;
  if (paper) return (y == 9 || y == 13 || y == 17) && x >= 17 && x < 31 ? 4 : 3;
  const bool body = x >= 4 && x < 44 && y >= 20 && y < 40;
  if (!body) return 3;
  if (x == 4 || x == 43 || y == 20 || y == 39) return 0;
  if (y >= 30 && y < 33 && x >= 10 && x < 38) return 0;
  if (y >= 24 && y < 26 && x >= 36 && x < 40) return 4;
  return y < 30 ? 2 : 1;
}

std::vector<uint8_t> make_dib() {
  constexpr int row_bytes = ((kSize * 4 + 31) / 32) * 4;
  platform::ByteWriter w;
  w.u32le(40);
  w.u32le(kSize);
  w.u32le(kSize);
  w.u16le(1);
  w.u16le(4);
  w.u32le(0);
  w.u32le(static_cast<uint32_t>(row_bytes * kSize));
  w.u32le(2835);
  w.u32le(2835);
  w.u32le(16);
  w.u32le(0);
  for (uint32_t c : kPalette) {
    w.u8(c & 0xFF);
    w.u8((c >> 8) & 0xFF);
    w.u8((c >> 16) & 0xFF);
    w.u8(0);
  }
  // Rows go bottom up.
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < row_bytes * 2; x += 2) {
      const uint8_t hi = x < kSize ? pixel(x, y) : 0;
      const uint8_t lo = x + 1 < kSize ? pixel(x + 1, y) : 0;
      w.u8(static_cast<uint8_t>(hi << 4 | lo));
    }
  return w.take();
}

}  // namespace

const std::vector<uint8_t>& test_page_dib() {
  static const std::vector<uint8_t> dib = make_dib();
  return dib;
}

const QImage& test_page_image() {
  static const QImage image = [] {
    const auto& dib = test_page_dib();
    // A bitmap file is the packed bitmap behind a 14-byte file header.
    platform::ByteWriter w;
    w.u8('B').u8('M').u32le(static_cast<uint32_t>(14 + dib.size())).u32le(0).u32le(14 + 40 + 16 * 4);
    w.bytes(dib.data(), dib.size());
    const std::vector<uint8_t> file = w.take();
    return QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
  }();
  return image;
}

}  // namespace jastel
