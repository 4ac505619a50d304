#pragma once

#include <sqlite3.h>

#include <string>

namespace engine {

// One reading of TBL_READS as an unload reads it, and as a Warn line names it whole
// when a line cannot carry it: its date and time, index, status, consumption,
// method and reader (and, taken through a radio module, the module's index), with
// the module it went through.
struct HandheldReading {
    // The columns a query selects for it, in this order, and the joins they need. The
    // fitting a reading names may be gone (the schema's keys are not enforced).
    static constexpr const char* kColumns =
        "RDS_id, RDS_date, RDS_meter_index, RDS_consumption, RDS_RCS_id, RCS_code, RCS_state, RDS_RMT_id, "
        "RMT_value, RDS_USR_id, USR_usercode, RDS_MRL_id, IFNULL(RDS_from_facturation, 0), RDS_radio_index, "
        "readFitting.MRL_id IS NOT NULL, readFitting.MRL_MTR_id, readModule.RDO_serial_number";
    static constexpr int kColumnCount = 17;
    static constexpr const char* kJoins =
        "LEFT JOIN TBL_READ_CONSUMPTION_STATE ON RCS_id = RDS_RCS_id LEFT JOIN TBL_READ_METHOD ON RMT_id = "
        "RDS_RMT_id LEFT JOIN TBL_USERS ON USR_id = RDS_USR_id LEFT JOIN TBL_MTR_RDO_LINK AS readFitting ON "
        "readFitting.MRL_id = RDS_MRL_id LEFT JOIN TBL_RADIO AS readModule ON readModule.RDO_id = "
        "readFitting.MRL_RDO_id";

    // The reading of a row whose `first` column is the first of kColumns; none
    // (id -1) when that column is NULL.
    static HandheldReading of(sqlite3_stmt* row, int first);

    bool present() const { return id >= 0; }
    // Taken on the handheld (not sent by the office), and by hand (not through a module).
    bool handheld() const { return !fromOffice; }
    bool byHand() const { return fitting <= 0; }

    // "of <date and time> (index …, status …, consumption …, method …, reader …)"
    std::string described() const;
    std::string statusText() const;
    std::string methodText() const;
    std::string readerText() const;
    // The module a reading through one went through, as a Warn names it after the
    // meter: ", module \"<serial>\"", or ", a fitting no longer on the handheld" where
    // its fitting row is gone; empty for a reading by hand.
    std::string moduleText() const;

    long long id = -1;
    long long date = 0;
    long long index = 0;
    long long consumption = -1;
    long long statusId = -1;
    bool statusKnown = false;
    std::wstring status;
    std::wstring statusState;
    long long methodId = -1;
    bool methodKnown = false;
    std::wstring method;
    long long readerId = -1;
    bool readerKnown = false;
    std::wstring reader;
    long long fitting = -1;
    bool fromOffice = false;
    long long radioIndex = 0;
    // Whether its fitting is on the handheld, the meter that fitting is on (-1: none)
    // and the serial of the fitting's module.
    bool fittingFound = false;
    long long fittingMeter = -1;
    std::wstring module;
};

} // namespace engine
