#pragma once

namespace tessary {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 5;
constexpr int kVersionRevision = 1;
constexpr const char* kVersionText = "1.5.1";
constexpr const char* kProgramName = "Tessary";
// The maker's web address in the headers of exported OBJ and MTL files.
constexpr const char* kWebAddress = "https://tessary.example.org";

}  // namespace tessary
