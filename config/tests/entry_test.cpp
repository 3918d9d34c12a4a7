// The exported entries against simulated print servers.
#include "palvor_fixture.h"

namespace {
using namespace palvor_test;
}  // namespace
