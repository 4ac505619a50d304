#pragma once

namespace engine {

// The name of the field of a line type that starts at `column`, as refusals and
// Warn lines name it; null for a column no field starts at (0: the line as a
// whole) and for an unknown line type.
const char* fieldName(wchar_t lineType, int column);

} // namespace engine
