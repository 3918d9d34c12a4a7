// Value images and the helper's reading of request records.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/nwclient.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"

namespace {

namespace nwh = platform::nwhelper;

// Checks how directory and print-services values are packed into flat byte images and unpacked
// again, and how serve_request answers request records. The first test sends one value of several
// syntaxes through both directions; the next two feed in values and images that are too long or
// malformed. The last builds records by hand, byte by byte, and reads the reply's 16-bit fields
// low byte first.
TEST(DsImage, EverySyntaxComesBackAsTheCallersValue) {
  std::vector<uint8_t> image(2656), native(nwh::HelperCall::kCellSize);
  // The 0xAA fill makes bytes that the packing leaves unwritten show up, and only the n bytes
  // reported are handed back. Every call returns the same buffer, so a result must be checked
  // before the next call overwrites it.
  auto round = [&](uint32_t syntax, const void* value) {
    std::fill(image.begin(), image.end(), 0xAA);
    int n = nwh::ds_to_image(syntax, value, image);
    EXPECT_GT(n, 0) << syntax;
    EXPECT_TRUE(nwh::ds_from_image(syntax, std::span(image).first(n), native.data(), native.size())) << syntax;
    return native.data();
  };
  EXPECT_STREQ("Queue", reinterpret_cast<char*>(round(20, "Queue")));
  uint32_t number = 0xDEADBEEF;
  uint32_t back;
  std::memcpy(&back, round(8, &number), 4);
  EXPECT_EQ(number, back);
  const uint8_t bytes[3] = {7, 8, 9};
  NWDSOctetString os{3, bytes};
  auto* os2 = reinterpret_cast<NWDSOctetString*>(round(9, &os));
  ASSERT_EQ(3u, os2->length);
  EXPECT_EQ(0, std::memcmp(bytes, os2->data, 3));
  NWDSNetAddress na{1, 3, bytes};
  auto* na2 = reinterpret_cast<NWDSNetAddress*>(round(12, &na));
  EXPECT_EQ(1u, na2->addressType);
  EXPECT_EQ(9, na2->address[2]);
  NWDSEMailAddress em{2, "a@b"};
  EXPECT_STREQ("a@b", reinterpret_cast<NWDSEMailAddress*>(round(14, &em))->address);
  NWDSPath path{4, "VOL1.ACME", "QUEUES\\Q1"};
  auto* p2 = reinterpret_cast<NWDSPath*>(round(15, &path));
  EXPECT_EQ(4u, p2->nameSpaceType);
  EXPECT_STREQ("VOL1.ACME", p2->volumeName);
  EXPECT_STREQ("QUEUES\\Q1", p2->path);
  NWDSObjectACL acl{"[Entry Rights]", "ADMIN.ACME", 0x1F};
  auto* acl2 = reinterpret_cast<NWDSObjectACL*>(round(17, &acl));
  EXPECT_STREQ("ADMIN.ACME", acl2->subjectName);
  EXPECT_EQ(0x1Fu, acl2->privileges);
  NWDSTimeStamp ts{100, 5};
  EXPECT_EQ(5u, reinterpret_cast<NWDSTimeStamp*>(round(19, &ts))->eventID);
  NWDSBackLink bl{9, "FS1.ACME"};
  EXPECT_STREQ("FS1.ACME", reinterpret_cast<NWDSBackLink*>(round(23, &bl))->objectName);
  NWDSTypedName tn{"ADMIN", 2, 3};
  auto* tn2 = reinterpret_cast<NWDSTypedName*>(round(25, &tn));
  EXPECT_STREQ("ADMIN", tn2->objectName);
  EXPECT_EQ(3u, tn2->interval);
  NWDSHold h{"ADMIN", 50};
  EXPECT_EQ(50u, reinterpret_cast<NWDSHold*>(round(26, &h))->amount);
}

TEST(DsImage, ValuesThatDoNotFitAndMalformedImagesAreRefused) {
  std::vector<uint8_t> small(8);
  EXPECT_EQ(-1, nwh::ds_to_image(20, "a text of more than eight", small));
  std::vector<uint8_t> data(2000);
  NWDSOctetString os{2000, data.data()};
  std::vector<uint8_t> image(1032);
  EXPECT_EQ(-1, nwh::ds_to_image(9, &os, image));
  std::string long_name(48, 'N');  // a typed name holds 47 characters
  NWDSTypedName tn{long_name.c_str(), 0, 0};
  EXPECT_EQ(-1, nwh::ds_to_image(25, &tn, image));
  // An image claiming more bytes than it has.
  std::vector<uint8_t> bad(16, 0);
  // The length at the start now claims at least 255 bytes of a 16-byte image; trusting it would
  // read past the end.
  bad[0] = 0xFF;
  std::vector<uint8_t> native(nwh::HelperCall::kCellSize);
  EXPECT_FALSE(nwh::ds_from_image(9, bad, native.data(), native.size()));
  // A text without its terminator.
  std::vector<uint8_t> unterminated(10, 'x');
  EXPECT_FALSE(nwh::ds_from_image(3, unterminated, native.data(), native.size()));
}

// 1072 bytes is the largest data value: the length follows it at offsets 1072 and 1073, low byte
// first. 0x31 and 0x04 there make 0x0431, which is 1073.
TEST(PsImage, DataLengthsAreCheckedBothWays) {
  std::vector<uint8_t> image(nwh::kPsImageSize), buf(nwh::kPsBufferSize);
  std::vector<uint8_t> data(1072, 3);
  NWPSDataValue v{1072, data.data()};
  ASSERT_EQ(0, nwh::ps_to_image(3, &v, image));
  ASSERT_EQ(0, nwh::ps_from_image(3, image, buf.data()));
  EXPECT_EQ(1072u, reinterpret_cast<NWPSDataValue*>(buf.data())->length);
  image[1072] = 0x31;  // 1073: more than the image holds
  image[1073] = 0x04;
  EXPECT_EQ(nwh::kTooLong, nwh::ps_from_image(3, image, buf.data()));
  std::string text(257, 't');
  EXPECT_EQ(nwh::kTooLong, nwh::ps_to_image(0, text.c_str(), image));
  // The same overlong text gives another code here, so the attribute type is judged before the
  // length.
  EXPECT_EQ(nwh::kAttrNotCarried, nwh::ps_to_image(37, text.c_str(), image));
}

TEST(HelperServe, RecordsThatDoNotReadAreAnsweredAsNotRun) {
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1"}]})"));
  std::vector<uint8_t> req(nwh::kRequestSize, 0), reply(nwh::kReplySize);
  // Even a record that cannot be read gets a reply, hence the check for true. The error field is 0
  // if the call ran and 1 if it did not.
  auto error_of = [&] {
    EXPECT_TRUE(nwh::serve_request(req, reply));
    return reply[6] | reply[7] << 8;
  };
  // NWScanObject whose search name fills its field without a terminator.
  req[0] = 3;
  req[2] = 5;
  // All 48 bytes of the name are set, leaving no room for a zero; taken as a text it would run on
  // into the next field.
  std::memset(&req[8], 'A', 48);
  EXPECT_EQ(1, error_of());
  EXPECT_EQ(3, reply[0]);
  EXPECT_EQ(5, reply[2]);  // the slot is still echoed
  // An unknown code.
  std::fill(req.begin(), req.end(), 0);
  req[0] = 90;
  EXPECT_EQ(1, error_of());
  // A send length over its field.
  std::fill(req.begin(), req.end(), 0);
  req[0] = 115;
  req[530] = 0x01;
  req[531] = 0x02;  // 513 bytes
  EXPECT_EQ(1, error_of());
  // A record that reads runs: NWGetDefaultConnectionID.
  std::fill(req.begin(), req.end(), 0);
  req[0] = 30;
  EXPECT_EQ(0, error_of());
  // The call's own result is separate from the record's error field: this one ran, succeeded with
  // 0, and returned a nonzero connection handle at offset 12.
  EXPECT_EQ(0, reply[10] | reply[11] << 8);
  EXPECT_NE(0, reply[12] | reply[13] << 8);
  // Too short to be a record at all, which is the one case here where serve_request itself returns
  // false.
  std::vector<uint8_t> short_req(100);
  EXPECT_FALSE(nwh::serve_request(short_req, reply));
}

}  // namespace
