// What a shared library of the suite exports.
//
// Every library is built with hidden visibility (symbols and inline member
// functions), so only what its public header marks is visible to other
// libraries and programs. A platform layer's header opens its namespace as
//
//   namespace platform PLATFORM_API {
//
// and everything declared in that block (and in namespaces nested in it) is
// the layer's interface; what its sources declare in their own blocks of the
// namespace stays inside the layer. The deliverables mark each exported
// function or class with their own macro (KESTRAD_API, SARVID_API ...), which
// is the same attribute.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
