// The library's string table entries that the service operations answer as
// defaults (share names, descriptions, Chooser name suffixes, the factory
// community).
#include "services.h"

namespace kestrad::svc {
namespace {

struct Entry {
  int id;
  const char* text;
};

constexpr Entry kStrings[] = {
    {1, "WORKGROUP"},
    {2, "PR_LPT1"},
    {3, "Tarlinq Miravo Parallel Port"},
    {4, "PR_LPT2"},
    {5, "Tarlinq Miravo Parallel Port"},
    {6, "COM1"},
    {7, "Tarlinq Miravo Serial Port"},
    {8, "PR_LPT1"},
    {9, "Tarlinq Miravo Internal"},
    {10, "PR_LPT1"},
    {11, "Tarlinq Miravo/100 Parallel Port"},
    {12, "PR_LPT2"},
    {13, "Tarlinq Miravo/100 Parallel Port"},
    {14, "COM1"},
    {15, "Tarlinq Miravo/100 Serial Port"},
    {16, "QB_LPT1"},
    {17, "Tarlinq Sendra Parallel Port"},
    {18, "QB_LPT2"},
    {19, "Tarlinq Sendra Parallel Port"},
    {20, "COM1"},
    {21, "Tarlinq Sendra Serial Port"},
    {22, "WORKGROUP"},
    {23, "LaserWriter"},
    {24, "-P1"},
    {25, "-P2"},
    {26, "-S1"},
    {28, "PR_LPT1"},
    {29, "PR_LPT2"},
    {30, "Tarlinq Print Server Parallel Port 1"},
    {31, "Tarlinq Print Server Parallel Port 2"},
    {32, "PR_COM1"},
    {33, "Tarlinq Print Server Serial Port"},
    {34, "Printer1"},
    {35, "Printer2"},
    // The community that print servers accept from the factory.
    {36, "mardok"},
};

}  // namespace

const char* string_text(int id) {
  for (const Entry& e : kStrings)
    if (e.id == id) return e.text;
  return "";
}

}  // namespace kestrad::svc
