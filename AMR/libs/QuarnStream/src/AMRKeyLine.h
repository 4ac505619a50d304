#pragma once

#include "QuarnStreamExport.h"

#include <string>

// One radio-key record. The reader fills only rawLine; splitting it into the
// other fields is the radio-key model's job.
class QUARNSTREAM_EXPORT AMRKeyLine {
public:
    wchar_t leading = L';';
    std::wstring rawLine;
    std::wstring serialNumber;
    std::wstring hardwareVersion;
    std::wstring firmwareVersion;
    int wmbusMeterId = -1;
    int wmbusManufacturerId = -1;
    int wmbusVersion = -1;
    int wmbusDeviceType = -1;
    std::wstring wmbusMode5Key;
    std::wstring wmbusMode7Key;
    std::wstring wmbusKeyExchangeKey;
};
