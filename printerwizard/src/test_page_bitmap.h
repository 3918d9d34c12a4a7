// The picture printed on the test page: a packed device-independent bitmap
// (header, colour table, bits) and the same picture as an image.
#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace jastel {

// Both live as long as the program.
const std::vector<uint8_t>& test_page_dib();
const QImage& test_page_image();

}  // namespace jastel
