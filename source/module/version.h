// The module's version and vendor, as the class factory reports them.
#pragma once

namespace Pelmora {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 1;
constexpr const char* kVersionString = "1.0.1";

constexpr const char* kVendorName = "Vellumor";
constexpr const char* kVendorUrl = "https://vellumor.example/pelmora";
constexpr const char* kVendorEmail = "mailto:pelmora@vellumor.example";

} // namespace Pelmora
