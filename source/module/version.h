// The module's version and vendor, as the class factory reports them. The
// version is the project's (project() in the top-level CMakeLists.txt),
// handed to the bundle's sources as PELMORA_VERSION.
#pragma once

#ifndef PELMORA_VERSION
#error "PELMORA_VERSION is defined by the build (source/CMakeLists.txt)"
#endif

namespace Pelmora {

constexpr const char* kVersionString = PELMORA_VERSION;

constexpr const char* kVendorName = "Vellumor";
constexpr const char* kVendorUrl = "https://vellumor.example/pelmora";
constexpr const char* kVendorEmail = "mailto:pelmora@vellumor.example";

} // namespace Pelmora
