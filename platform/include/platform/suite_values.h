// Values of the suite that several deliverables must agree on. Each lives
// here once, so the port monitor's user interface and the add printer wizard
// can never drift apart.
#pragma once

namespace platform {

// The share every print server of the family offers: opening it tells a
// print server from any other computer.
inline constexpr const char* kIdentityShare = "PSRVID";

// The product name the family's print servers announce in their FTP greeting.
inline constexpr const char* kFtpProductName = "Tarlinq";

}  // namespace platform
