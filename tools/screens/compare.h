// The type comparison of the screens gallery: the same screens drawn with the built-in family and
// with other families Debian packages, side by side, to choose the face by eye.
#pragma once

#include <filesystem>

namespace screens {

// Writes compare-<tablet>-<screen>.png (whole screens) and compare-<tablet>-<screen>-detail.png
// (a part at its real size) into dir; families whose files are not installed are left out.
// Returns the number of pictures written, or -1 after an error it has reported.
int WriteComparison(const std::filesystem::path& dir);

}  // namespace screens
