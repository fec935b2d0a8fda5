// Reading a sent message back as a mail program would: Python's email package (readback.py),
// and libpng for the picture.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mailouttest {

// What readback.py found in raw: "headers" ([name, decoded value] in order), "defects", "text",
// "png" (base64), "png_filename", "png_disposition", "multipart", "files" (each attachment's
// "type", "filename" and "data" in base64). Null when Python failed.
nlohmann::json ReadBack(const std::string& raw);

// The value of the first header called name in a ReadBack result, or "(none)".
std::string HeaderOf(const nlohmann::json& r, const std::string& name);
// The header names of a ReadBack result, in order.
std::vector<std::string> HeaderNames(const nlohmann::json& r);

// A greyscale PNG of w x h with a few dark strokes on white, and the size of a PNG read back
// ({-1, -1} when it does not decode).
std::string StrokesPNG(int w, int h);
std::pair<int, int> DecodedSize(const std::string& png);

}  // namespace mailouttest
