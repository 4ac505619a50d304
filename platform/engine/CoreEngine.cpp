// Our round engine: the line files of the office on one side, the handheld
// database "sorbenne.db" on the other. How the lines map to the tables:
//
//   round header '0'   -> TBL_ROUNDS (code, name, default wheels, message in RND_note,
//                         import date; RND_last_date_change = time of the load),
//                         its information areas -> TBL_ROUND_METER_AREA and
//                         TBL_ROUND_SUBSCRIBER_AREA (type = TBL_FIELD_TYPE.FTY_code)
//   meter line '1'     -> TBL_ADDRESS (an empty one per place), TBL_COLLECT_POINT (card
//                         order, subscriber information, subscriber marking code as its
//                         collect-point tag), TBL_SUBSCRIBERS + TBL_SBC_CLP_LINK,
//                         TBL_METER (serial, corrected serial and wheels, meter
//                         information, message, meter marking code in MTR_anomaly and as
//                         its meter tag, -1 without one as in the handheld's own rows),
//                         TBL_METER_MODEL (wheels and fluid; shared by equal meters),
//                         TBL_CLP_MTR_LINK (estimated consumption, change authorisation),
//                         previous reading -> TBL_READS_HISTORY (RDH_previous_read),
//                         new reading -> TBL_READS (status = RCS_code, method = RMT_value,
//                         reader = USR_usercode)
//   collect-point tags -> TBL_CLP_TAG, meter tags (messages) -> TBL_METER_TAG (by code)
//   radio keys         -> TBL_RADIO_KEY (by serial; one line "serial;hardware;firmware;
//                         meter id;manufacturer id;version;device type;key 5;key 7;
//                         exchange key")
//   parameters         -> TBL_PARAMETERS (by key)
//
// Lines of other types in a round file ('2' to '9') and the four history slots are
// not kept. Unloading writes the header and one meter line per place, ordered by
// card order, with the reading the database holds. Every file is read and checked
// whole before the database changes: the connection runs without a journal, so a
// half-applied file could not be rolled back.

#include "CoreEngine.h"

#include "EngineSql.h"

#include "dbmanager.h"

#include <MeterSubscriberQuarnModel.h>
#include <ParameterQuarnModel.h>
#include <QuarnStreamExceptions.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <StringUtils.h>
#include <TagQuarnModel.h>
#include <iFileStream.h>
#include <oFileStream.h>
#include <AMRKeyQuarnModel.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <map>

namespace engine {

namespace sql = engine_sql;

// A code equal to this text makes loadRounds and downloadRoundToQuarnFile act on every round
// instead of one matching code.
const wchar_t* const CoreEngine::ALL_ROUNDS = L"ALL_ROUNDS";

namespace {

// The handheld database is looked for under this name directly in the work folder. loadCore
// refuses to start when that path is not a regular file.
const char* const kDatabaseFileName = "sorbenne.db";

// One round of a round file: its header line and the meter lines that followed it in file order,
// up to the next header.
struct ParsedRound {
    RoundQuarnModel header;
    std::vector<MeterSubscriberQuarnModel> meters;
};

// Joins field errors into one text. Two errors give, for example, "column 3 error 2, column 7
// error 1". An empty list gives an empty text.
std::string describe(const QE::FieldErrors& errors) {
    std::string text;
    for (const QE::FieldError& error : errors) {
        if (!text.empty())
            text += ", ";
        text += "column " + std::to_string(error.column) + " error " + std::to_string(static_cast<int>(error.code));
    }
    return text;
}

[[noreturn]] void failLine(const std::string& file, int line, const std::string& why) {
    throw ModuleQuarn::Exception("Invalid line " + std::to_string(line) + " in file " + file + ": " + why);
}

// A line that holds nothing but its line end (or trailing blanks) is skipped.
template <typename Buffer> bool blank(const Buffer& line, unsigned int size) {
    // The buffer has a fixed size, and a NUL marks where the read text ended. A line is blank when
    // everything before that NUL, or the whole buffer, is spaces, CRs or tabs.
    for (unsigned int i = 0; i < size; ++i) {
        const wchar_t c = line.line[i];
        if (c == L'\0')
            return true;
        if (c != L' ' && c != L'\r' && c != L'\t')
            return false;
    }
    return true;
}

// Checks with stat first, so a missing path, a folder or a device is refused with one message
// before the stream is touched. An exception from opening is rewrapped, so callers only ever see
// ModuleQuarn::Exception.
void openInput(iFileStream& in, const std::string& file, int encoding) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ModuleQuarn::Exception("Cannot read file " + file + ": no such file");
    try {
        in.open(file.c_str(), encoding);
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot read file " + file + ": " + e.what());
    }
}

// Reads every line of a line file, handing each non-blank one with its number.
template <typename Buffer, typename Handle>
void readLines(const std::string& file, int encoding, unsigned int size, Handle handle) {
    iFileStream in;
    openInput(in, file, encoding);
    while (!in.eof()) {
        Buffer line;
        try {
            // An exception from the stream becomes a failLine error carrying the stream's current
            // line number.
            in.getline(size, line);
        } catch (const std::exception& e) {
            failLine(file, in.getLineNumber(), e.what());
        }
        // A read that sets the fail bit ends the loop, and its buffer is not handed to the
        // handler.
        if ((in.rdstate() & iFileStream::FAILBIT) != 0)
            break;
        if (!blank(line, size))
            handle(line, in.getLineNumber());
    }
}

// Stops the load at a line whose fields do not parse or lack a mandatory value.
template <typename Model> void requireValidLine(Model& model, const std::string& file, int n) {
    // Parse errors and missing mandatory values are joined into one message, parse errors first,
    // so all faults of a line show in one run.
    QE::FieldErrors errors = model.getParseErrors();
    const QE::FieldErrors mandatory = model.getMandatoryErrors();
    errors.insert(errors.end(), mandatory.begin(), mandatory.end());
    if (!errors.empty())
        failLine(file, n, describe(errors));
}

// Parses a whole round file into memory before anything is written. The result may be empty when
// the file holds only blank lines or lines of types 2 to 7 and 9.
std::vector<ParsedRound> parseRoundFile(const std::string& file, int encoding) {
    std::vector<ParsedRound> rounds;
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH,
                                      [&](const QuarnLine::quarnLine_t& line, int n) {
                                          const wchar_t type = line.line[0];
                                          if (type == L'0') {
                                              RoundQuarnModel header(line);
                                              requireValidLine(header, file, n);
                                              rounds.push_back(ParsedRound{header, {}});
                                          } else if (type == L'1') {
                                              // A meter line belongs to the last header read, so a
                                              // meter line before any header cannot be placed and
                                              // stops the load.
                                              if (rounds.empty())
                                                  failLine(file, n, "meter line before any round header");
                                              MeterSubscriberQuarnModel meter(line);
                                              requireValidLine(meter, file, n);
                                              rounds.back().meters.push_back(meter);
                                          } else if (type < L'2' || type > L'9' || type == L'8') {
                                              failLine(file, n, "unknown line type");
                                          }
                                      });
    return rounds;
}

// Runs a query whose row handler may throw: the exception is kept until the
// statement is done with, then thrown again.
bool safeRows(const std::string& statement, const std::function<void(sqlite3_stmt*)>& row) {
    // After the first failure, the remaining rows are still stepped but ignored by the handler, so
    // only the first exception is thrown again. Without a failure, the result is that of
    // sql::rows.
    std::exception_ptr failure;
    const bool ok = sql::rows(statement, [&](sqlite3_stmt* current) {
        if (failure)
            return;
        try {
            row(current);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

// Turns one-character codes (fluid, field type, status, method) into a text that sql::text can
// quote.
std::wstring charText(wchar_t c) {
    return std::wstring(1, c);
}

// Seconds since the epoch. loadRounds takes one value per load, so the round, its subscriber links
// and its default meter-link dates all get the same stamp.
long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// Any failed statement aborts the current load with an exception naming the step, e.g. "Database
// update failed while adding a meter."
void exec(const std::string& statement, const std::string& what) {
    if (!sql::run(statement))
        throw ModuleQuarn::Exception("Database update failed while " + what + ".");
}

// One write of a load. Without a journal a rollback cannot undo anything, so a
// write that fails half-way ends its transaction with what it did; the caller's
// copy of the database is then not sent back (the batch stops at the error).
class Transaction {
public:
    // A failure to begin throws, so no load's writes run outside a transaction.
    Transaction() { exec("BEGIN TRANSACTION;", "starting the load"); }
    // Reached without commit only when a write threw. The END TRANSACTION result is ignored,
    // because an exception is already leaving the load.
    ~Transaction() {
        if (!m_done)
            sql::run("END TRANSACTION;");
    }
    // m_done is set before COMMIT runs, so a failing COMMIT throws without the destructor issuing
    // END TRANSACTION again.
    void commit() {
        m_done = true;
        exec("COMMIT;", "ending the load");
    }

private:
    bool m_done = false;
};

// The meter model of these wheels and this fluid, made when missing.
long long meterModelId(int wheels, QF::MeterFluid fluid) {
    // With no fluid, the model is matched and created with a NULL fluid. Otherwise the fluid id is
    // looked up by its one-character code inside the same statement.
    const std::string fluidId =
        fluid == QF::MeterFluid::NotSet
            ? std::string("NULL")
            : "(SELECT FLD_id FROM TBL_FLUID WHERE FLD_code = " + sql::text(charText(QF::toChar(fluid))) + ")";
    // IS rather than = lets a NULL fluid match a NULL column. Only models without a maker and a
    // model name are reused, so a detailed model is never taken for a loaded meter. Example: 5
    // wheels and no fluid give "MMD_wheels = 5 AND MMD_FLD_id IS NULL AND MMD_MNF_id IS NULL AND
    // MMD_model IS NULL".
    const std::string where = "MMD_wheels = " + sql::number(wheels) + " AND MMD_FLD_id IS " + fluidId +
                              " AND MMD_MNF_id IS NULL AND MMD_model IS NULL";
    long long id = sql::integer("SELECT MMD_id FROM TBL_METER_MODEL WHERE " + where + " LIMIT 1;", -1);
    if (id >= 0)
        return id;
    // A fluid code missing from TBL_FLUID makes the subquery NULL both here and in the search
    // above. Meters with such a code therefore share the fluid-less model of their wheel count.
    exec("INSERT INTO TBL_METER_MODEL (MMD_FLD_id, MMD_wheels) VALUES (" + fluidId + ", " + sql::number(wheels) + ");",
         "adding a meter model");
    return sql::lastInsertId();
}

// Writes the meter and subscriber information areas of a header, one row per set area, numbered
// from 1 by the area's place in the header. writeHeader uses that number to pick the setters when
// unloading.
void insertAreas(long long roundId, const RoundQuarnModel& header) {
    struct Area {
        std::wstring label;
        int position;
        int length;
        QF::QuarnType type;
    };
    const Area meterAreas[] = {
        {header.getMeterInformationLabelArea1(), header.getMeterInformationPositionArea1(),
         header.getMeterInformationLenghtArea1(), header.getMeterInformationTypeArea1()},
        {header.getMeterInformationLabelArea2(), header.getMeterInformationPositionArea2(),
         header.getMeterInformationLenghtArea2(), header.getMeterInformationTypeArea2()},
        {header.getMeterInformationLabelArea3(), header.getMeterInformationPositionArea3(),
         header.getMeterInformationLenghtArea3(), header.getMeterInformationTypeArea3()},
        {header.getMeterInformationLabelArea4(), header.getMeterInformationPositionArea4(),
         header.getMeterInformationLenghtArea4(), header.getMeterInformationTypeArea4()},
        {header.getMeterInformationLabelArea5(), header.getMeterInformationPositionArea5(),
         header.getMeterInformationLenghtArea5(), header.getMeterInformationTypeArea5()},
    };
    const Area subscriberAreas[] = {
        {header.getSubscriberInformationLabelArea1(), header.getSubscriberInformationPositionArea1(),
         header.getSubscriberInformationLenghtArea1(), header.getSubscriberInformationTypeArea1()},
        {header.getSubscriberInformationLabelArea2(), header.getSubscriberInformationPositionArea2(),
         header.getSubscriberInformationLenghtArea2(), header.getSubscriberInformationTypeArea2()},
        {header.getSubscriberInformationLabelArea3(), header.getSubscriberInformationPositionArea3(),
         header.getSubscriberInformationLenghtArea3(), header.getSubscriberInformationTypeArea3()},
        {header.getSubscriberInformationLabelArea4(), header.getSubscriberInformationPositionArea4(),
         header.getSubscriberInformationLenghtArea4(), header.getSubscriberInformationTypeArea4()},
        {header.getSubscriberInformationLabelArea5(), header.getSubscriberInformationPositionArea5(),
         header.getSubscriberInformationLenghtArea5(), header.getSubscriberInformationTypeArea5()},
    };
    const auto insert = [&](const char* table, const char* prefix, const Area* areas) {
        for (int i = 0; i < RoundQuarnModel::AREA_COUNT; ++i) {
            const Area& a = areas[i];
            // An area with a negative position is unset and gets no row, so nothing is read back
            // for its number.
            if (a.position < 0)
                continue;
            const std::string p(prefix);
            // A type code missing from TBL_FIELD_TYPE is stored as type id 0 instead of failing
            // the insert.
            exec(std::string("INSERT INTO ") + table + " (" + p + "_RND_id, " + p + "_FTY_id, " + p + "_label, " + p +
                     "_position, " + p + "_size, " + p + "_number) VALUES (" + sql::number(roundId) +
                     ", COALESCE((SELECT FTY_id FROM TBL_FIELD_TYPE WHERE FTY_code = " +
                     sql::text(charText(QF::toChar(a.type))) + "), 0), " + sql::text(a.label) + ", " +
                     sql::number(a.position) + ", " + sql::number(a.length) + ", " + sql::number(i + 1) + ");",
                 "adding an information area");
        }
    };
    insert("TBL_ROUND_METER_AREA", "RMA", meterAreas);
    insert("TBL_ROUND_SUBSCRIBER_AREA", "RSA", subscriberAreas);
}

// Each meter line creates its own address, collect point, subscriber and meter, linked to one
// another; only the meter model may be shared. The order matters, because each insert needs the id
// that lastInsertId gave for an earlier one.
void insertMeter(long long roundId, long long stamp, int defaultWheels, const MeterSubscriberQuarnModel& m) {
    // The address carries no data (ADR_update 0). It exists so that the collect point and the
    // subscriber have an address row to point to.
    exec("INSERT INTO TBL_ADDRESS (ADR_update) VALUES (0);", "adding an address");
    const long long addressId = sql::lastInsertId();

    const std::wstring placeTag = m.getSubscriberMarkingCode();
    // An empty marking code stores no tag. A code not yet in TBL_CLP_TAG also gives NULL through
    // the subquery, and loading the tags later does not link it.
    const std::string placeTagId =
        placeTag.empty() ? std::string("NULL")
                         : "(SELECT CPG_id FROM TBL_CLP_TAG WHERE CPG_code = " + sql::text(placeTag) + " LIMIT 1)";
    exec("INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_card_order, CLP_informations) "
         "VALUES (" +
             sql::number(roundId) + ", " + sql::number(addressId) + ", " + placeTagId + ", " +
             sql::number(m.getSubscriberCardOrder()) + ", " + sql::text(m.getSubscriberInformation()) + ");",
         "adding a collect point");
    const long long placeId = sql::lastInsertId();

    exec("INSERT INTO TBL_SUBSCRIBERS (SBC_ADR_id, SBC_firstname, SBC_informations) VALUES (" + sql::number(addressId) +
             ", '', " + sql::text(m.getSubscriberInformation()) + ");",
         "adding a subscriber");
    const long long subscriberId = sql::lastInsertId();
    exec("INSERT INTO TBL_SBC_CLP_LINK (SCL_SBC_id, SCL_CLP_id, SCL_start_date) VALUES (" + sql::number(subscriberId) +
             ", " + sql::number(placeId) + ", " + sql::number(stamp) + ");",
         "linking a subscriber");

    // Wheels fall back from the meter's own count to the round's default and then to 0. A meter
    // with -1 and a default of 5 gets 5; both at -1 give 0.
    const int wheels = m.getMeterWheels() >= 0 ? m.getMeterWheels() : (defaultWheels >= 0 ? defaultWheels : 0);
    const long long modelId = meterModelId(wheels, m.getMeterFluidType());
    const std::wstring meterTag = m.getMeterMarkingCode();
    // Without a marking code, or with one that TBL_METER_TAG lacks, the tag id is -1 rather than
    // NULL. A non-empty code text still goes to MTR_anomaly.
    const std::string meterTagId =
        meterTag.empty()
            ? std::string("-1")
            : "COALESCE((SELECT MTG_id FROM TBL_METER_TAG WHERE MTG_code = " + sql::text(meterTag) + " LIMIT 1), -1)";
    // An update date of 0 or less is written as NULL, the same as having no date.
    exec("INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number, MTR_revised_serial_number, "
         "MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, MTR_update_date) VALUES (" +
             sql::number(modelId) + ", " + meterTagId + ", " + sql::text(m.getMeterSerialNumber()) + ", " +
             sql::textOrNull(m.getMeterCorrectedSerialNumber()) + ", " +
             sql::numberOrNull(m.getMeterCorrectedWheels()) + ", " + sql::text(m.getMeterInformation()) + ", " +
             sql::textOrNull(meterTag) + ", " + sql::textOrNull(m.getMeterMessage()) + ", " +
             (m.getMeterLastUpdateDate() > 0 ? sql::number(m.getMeterLastUpdateDate()) : std::string("NULL")) + ");",
         "adding a meter");
    const long long meterId = sql::lastInsertId();

    // Without an installation year, the link starts at the load stamp. Otherwise the year value
    // itself goes into CML_start_date.
    const long installation = m.getMeterInstallationYear();
    exec("INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, CML_min_consumption, "
         "CML_max_consumption, CML_meter_change_authorisation) VALUES (" +
             sql::number(placeId) + ", " + sql::number(meterId) + ", " +
             sql::number(installation == MeterSubscriberQuarnModel::YEAR_UNSET ? stamp : installation) + ", " +
             sql::real(m.getMeterMinEstimatedConsumption()) + ", " + sql::real(m.getMeterMaxEstimatedConsumption()) +
             ", " + (m.getMeterAuthorizedChange() ? "1" : "0") + ");",
         "linking a meter");
    const long long linkId = sql::lastInsertId();

    // The previous reading is kept only when it has a date. It is filed under user id 1 with equal
    // start and end dates and is flagged RDH_previous_read = 1, which is the flag writeMeters
    // selects on.
    if (m.getMeterPreviousReadingDate() > 0)
        exec("INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, RDH_start_date, RDH_meter_index, "
             "RDH_previous_read) VALUES (" +
                 sql::number(linkId) + ", 1, " + sql::number(m.getMeterPreviousReadingDate()) + ", " +
                 sql::number(m.getMeterPreviousReadingDate()) + ", " + sql::number(m.getMeterPreviousReadingIndex()) +
                 ", 1);",
             "adding the previous reading");

    // A new reading without a date is dropped. A status or method code unknown to its table falls
    // back to id 1, and so does an empty or unknown reader code. When several methods share a
    // value, the method lookup takes the lowest id.
    if (m.getMeterReadingDate() > 0) {
        const std::string user = m.getMeterReadingUserCode().empty()
                                     ? std::string("1")
                                     : "COALESCE((SELECT USR_id FROM TBL_USERS WHERE USR_usercode = " +
                                           sql::text(m.getMeterReadingUserCode()) + " LIMIT 1), 1)";
        // The reading is stored as the current one (RDS_current 1), with radio index, average and
        // tendency set to 0.
        exec("INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_USR_id, RDS_date, RDS_meter_index, "
             "RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, RDS_current) VALUES (" +
                 sql::number(linkId) + ", COALESCE((SELECT RCS_id FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_code = " +
                 sql::text(charText(QF::toChar(m.getMeterReadingStatus()))) +
                 "), 1), COALESCE((SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = " +
                 sql::text(charText(QF::toChar(m.getMeterReadingMethod()))) + " ORDER BY RMT_id LIMIT 1), 1), " + user +
                 ", " + sql::number(m.getMeterReadingDate()) + ", " + sql::number(m.getMeterReadingIndex()) + ", 0, " +
                 sql::number(m.getMeterReadingConsumption()) + ", 0, 0, 1);",
             "adding a reading");
    }
}

// Only a one-character code is converted. Anything else, such as the empty text of an area without
// a type code, stays NotSet.
QF::QuarnType quarnType(const std::wstring& code) {
    QF::QuarnType type = QF::QuarnType::NotSet;
    if (code.size() == 1)
        StrConv::toQuarnType(code.c_str(), type);
    return type;
}

// Rebuilds a round header from one TBL_ROUNDS row and that round's stored areas, then writes it as
// one fixed-length line. Column 0 of the row is the id; the header fields are columns 1 to 5.
void writeHeader(oFileStream& out, long long roundId, sqlite3_stmt* row) {
    RoundQuarnModel header;
    header.setCode(sql::columnText(row, 1));
    header.setName(sql::columnText(row, 2));
    header.setDefaultMeterWheels(static_cast<int>(sql::columnInteger(row, 3, -1)));
    header.setMessage(sql::columnText(row, 4));
    header.setRoundImportDate(static_cast<long>(sql::columnInteger(row, 5, 0)));

    using Setter = void (RoundQuarnModel::*)(const std::wstring&);
    using IntSetter = void (RoundQuarnModel::*)(int);
    using TypeSetter = void (RoundQuarnModel::*)(const QF::QuarnType&);
    struct AreaSetters {
        Setter label;
        IntSetter position;
        IntSetter length;
        TypeSetter type;
    };
    // The setters are listed in area order, so the stored area number picks them: number 3 uses
    // index 2.
    static const AreaSetters meter[] = {
        {&RoundQuarnModel::setMeterInformationLabelArea1, &RoundQuarnModel::setMeterInformationPositionArea1,
         &RoundQuarnModel::setMeterInformationLenghtArea1, &RoundQuarnModel::setMeterInformationTypeArea1},
        {&RoundQuarnModel::setMeterInformationLabelArea2, &RoundQuarnModel::setMeterInformationPositionArea2,
         &RoundQuarnModel::setMeterInformationLenghtArea2, &RoundQuarnModel::setMeterInformationTypeArea2},
        {&RoundQuarnModel::setMeterInformationLabelArea3, &RoundQuarnModel::setMeterInformationPositionArea3,
         &RoundQuarnModel::setMeterInformationLenghtArea3, &RoundQuarnModel::setMeterInformationTypeArea3},
        {&RoundQuarnModel::setMeterInformationLabelArea4, &RoundQuarnModel::setMeterInformationPositionArea4,
         &RoundQuarnModel::setMeterInformationLenghtArea4, &RoundQuarnModel::setMeterInformationTypeArea4},
        {&RoundQuarnModel::setMeterInformationLabelArea5, &RoundQuarnModel::setMeterInformationPositionArea5,
         &RoundQuarnModel::setMeterInformationLenghtArea5, &RoundQuarnModel::setMeterInformationTypeArea5},
    };
    static const AreaSetters subscriber[] = {
        {&RoundQuarnModel::setSubscriberInformationLabelArea1, &RoundQuarnModel::setSubscriberInformationPositionArea1,
         &RoundQuarnModel::setSubscriberInformationLenghtArea1, &RoundQuarnModel::setSubscriberInformationTypeArea1},
        {&RoundQuarnModel::setSubscriberInformationLabelArea2, &RoundQuarnModel::setSubscriberInformationPositionArea2,
         &RoundQuarnModel::setSubscriberInformationLenghtArea2, &RoundQuarnModel::setSubscriberInformationTypeArea2},
        {&RoundQuarnModel::setSubscriberInformationLabelArea3, &RoundQuarnModel::setSubscriberInformationPositionArea3,
         &RoundQuarnModel::setSubscriberInformationLenghtArea3, &RoundQuarnModel::setSubscriberInformationTypeArea3},
        {&RoundQuarnModel::setSubscriberInformationLabelArea4, &RoundQuarnModel::setSubscriberInformationPositionArea4,
         &RoundQuarnModel::setSubscriberInformationLenghtArea4, &RoundQuarnModel::setSubscriberInformationTypeArea4},
        {&RoundQuarnModel::setSubscriberInformationLabelArea5, &RoundQuarnModel::setSubscriberInformationPositionArea5,
         &RoundQuarnModel::setSubscriberInformationLenghtArea5, &RoundQuarnModel::setSubscriberInformationTypeArea5},
    };
    const auto readAreas = [&](const char* table, const char* prefix, const AreaSetters* setters) {
        const std::string p(prefix);
        safeRows("SELECT " + p + "_number, " + p + "_label, " + p + "_position, " + p + "_size, FTY_code FROM " +
                     table + " LEFT JOIN TBL_FIELD_TYPE ON FTY_id = " + p + "_FTY_id WHERE " + p +
                     "_RND_id = " + sql::number(roundId) + ";",
                 [&](sqlite3_stmt* area) {
                     const long long number = sql::columnInteger(area, 0, 0);
                     // A number outside 1 to AREA_COUNT, including the fallback 0, would index
                     // past the setter tables, so that row is ignored.
                     if (number < 1 || number > RoundQuarnModel::AREA_COUNT)
                         return;
                     const AreaSetters& s = setters[number - 1];
                     (header.*s.label)(sql::columnText(area, 1));
                     (header.*s.position)(static_cast<int>(sql::columnInteger(area, 2, -1)));
                     (header.*s.length)(static_cast<int>(sql::columnInteger(area, 3, -1)));
                     (header.*s.type)(quarnType(sql::columnText(area, 4)));
                 });
    };
    readAreas("TBL_ROUND_METER_AREA", "RMA", meter);
    readAreas("TBL_ROUND_SUBSCRIBER_AREA", "RSA", subscriber);

    // The line is built first and the build errors are checked afterwards. A faulty header throws
    // before putLine, naming the round.
    QuarnLine::quarnLine_t line = header.toQuarnLine();
    if (!header.getBuildErrors().empty())
        throw ModuleQuarn::Exception("Cannot write round " + StringUtils::to_string(header.getCode()) + ": " +
                                     describe(header.getBuildErrors()));
    out.putLine(line, QuarnLine::LENGTH);
}

// Writes one meter line per collect point of the round, ordered by card order and then id. Throws
// when the query fails or any line cannot be built.
void writeMeters(oFileStream& out, long long roundId, const std::wstring& roundCode) {
    // Only the meter link with no end date counts for a place, and GROUP BY CLP_id keeps one row
    // per place when several subscribers are linked to it. The reading chosen is the current one
    // if any, else the newest. The previous reading is the newest history row flagged as previous.
    // Subscriber information is preferred over the collect point's copy.
    const std::string select =
        "SELECT CLP_card_order, COALESCE(SBC_informations, CLP_informations), CPG_code, MTR_informations, "
        "MTR_serial_number, MMD_wheels, MTR_revised_serial_number, MTR_revised_wheels, strftime('%Y', "
        "CML_start_date, 'unixepoch'), CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation, "
        "MTR_anomaly, MTR_note, MTR_update_date, FLD_code, "
        "(SELECT RDH_end_date FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "(SELECT RDH_meter_index FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "RDS_date, RDS_meter_index, RDS_consumption, RCS_code, RMT_value, USR_usercode "
        "FROM TBL_COLLECT_POINT "
        "JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id AND CML_end_date IS NULL "
        "JOIN TBL_METER ON MTR_id = CML_MTR_id "
        "LEFT JOIN TBL_METER_MODEL ON MMD_id = MTR_MMD_id "
        "LEFT JOIN TBL_FLUID ON FLD_id = MMD_FLD_id "
        "LEFT JOIN TBL_CLP_TAG ON CPG_id = CLP_CPG_id "
        "LEFT JOIN TBL_SBC_CLP_LINK ON SCL_CLP_id = CLP_id "
        "LEFT JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id "
        "LEFT JOIN TBL_READS ON RDS_id = (SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id = CML_id "
        "ORDER BY RDS_current DESC, RDS_date DESC LIMIT 1) "
        "LEFT JOIN TBL_READ_CONSUMPTION_STATE ON RCS_id = RDS_RCS_id "
        "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDS_RMT_id "
        "LEFT JOIN TBL_USERS ON USR_id = RDS_USR_id "
        "WHERE CLP_RND_id = " +
        sql::number(roundId) + " GROUP BY CLP_id ORDER BY CLP_card_order, CLP_id;";
    const bool ok = safeRows(select, [&](sqlite3_stmt* row) {
        MeterSubscriberQuarnModel m;
        m.setSubscriberCardOrder(static_cast<int>(sql::columnInteger(row, 0, -1)));
        m.setSubscriberInformation(sql::columnText(row, 1));
        m.setSubscriberMarkingCode(sql::columnText(row, 2));
        m.setMeterInformation(sql::columnText(row, 3));
        m.setMeterSerialNumber(sql::columnText(row, 4));
        m.setMeterWheels(static_cast<int>(sql::columnInteger(row, 5, -1)));
        m.setMeterCorrectedSerialNumber(sql::columnText(row, 6));
        m.setMeterCorrectedWheels(static_cast<int>(sql::columnInteger(row, 7, -1)));
        m.setMeterMinEstimatedConsumption(sql::columnReal(row, 9, -1.0));
        m.setMeterMaxEstimatedConsumption(sql::columnReal(row, 10, -1.0));
        m.setMeterAuthorizedChange(sql::columnInteger(row, 11, 1) != 0);
        m.setMeterMarkingCode(sql::columnText(row, 12));
        m.setMeterMessage(sql::columnText(row, 13));
        m.setMeterLastUpdateDate(static_cast<long>(sql::columnInteger(row, 14, 0)));
        const std::wstring fluid = sql::columnText(row, 15);
        QF::MeterFluid fluidType = QF::MeterFluid::NotSet;
        // A fluid code that is not exactly one character leaves the fluid NotSet.
        if (fluid.size() == 1)
            StrConv::toFluidType(fluid.c_str(), fluidType);
        m.setMeterFluidType(fluidType);
        const long long previousDate = sql::columnInteger(row, 16, 0);
        // Previous and new readings are set only when their dates are positive, so a place without
        // them keeps the model's unset values.
        if (previousDate > 0) {
            m.setMeterPreviousReadingDate(static_cast<long>(previousDate));
            m.setMeterPreviousReadingIndex(sql::columnInteger(row, 17, 0));
        }
        const long long readingDate = sql::columnInteger(row, 18, 0);
        if (readingDate > 0) {
            m.setMeterReadingDate(static_cast<long>(readingDate));
            m.setMeterReadingIndex(sql::columnInteger(row, 19, 0));
            m.setMeterReadingConsumption(sql::columnInteger(row, 20, -1));
            // Status defaults to Status1, and method to M, when the stored code is missing or not
            // one character.
            QF::ReadStatus status = QF::ReadStatus::Status1;
            const std::wstring statusCode = sql::columnText(row, 21);
            if (statusCode.size() == 1) {
                wchar_t c = statusCode[0];
                StrConv::toReadStatus(c, status);
            }
            m.setMeterReadingStatus(status);
            QF::ReadMethod method = QF::ReadMethod::M;
            const std::wstring methodCode = sql::columnText(row, 22);
            if (methodCode.size() == 1)
                StrConv::toReadMethod(methodCode.c_str(), method);
            // T is read but never written: a remote reading goes out as an automatic one.
            if (method == QF::ReadMethod::T || method == QF::ReadMethod::NotSet)
                method = QF::ReadMethod::A;
            m.setMeterReadingMethod(method);
            m.setMeterReadingUserCode(sql::columnText(row, 23));
        }
        // Built before the error check, as for the header. A failure names the meter's serial and
        // the round's code.
        QuarnLine::quarnLine_t line = m.toQuarnLine();
        if (!m.getBuildErrors().empty())
            throw ModuleQuarn::Exception("Cannot write meter " + StringUtils::to_string(m.getMeterSerialNumber()) +
                                         " of round " + StringUtils::to_string(roundCode) + ": " +
                                         describe(m.getBuildErrors()));
        out.putLine(line, QuarnLine::LENGTH);
    });
    // ok is false only when the query itself failed. A round without places still gets its header
    // line alone.
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the meters of round " + StringUtils::to_string(roundCode) + ".");
}

// Reads a tag file whole, then writes its tags into one tag table, a tag's text
// replaced where its code is already there. Answers whether the file held a tag.
bool loadTags(const std::string& file, int encoding, const std::string& table, const std::string& codeColumn,
              const std::string& textColumn, const std::string& what) {
    std::vector<TagQuarnModel> tags;
    readLines<TagLine::tagLine_t>(file, encoding, TagLine::LENGTH, [&](const TagLine::tagLine_t& line, int n) {
        TagQuarnModel tag(line);
        requireValidLine(tag, file, n);
        tags.push_back(tag);
    });
    // The transaction starts only after the whole file has parsed, so a bad line leaves the table
    // untouched. A file with no tags still runs an empty transaction.
    Transaction transaction;
    for (const TagQuarnModel& tag : tags) {
        const std::string codeText = sql::text(tag.getCode());
        // Runs an update, then an insert that only happens when the code is absent. A known code
        // gets the new label and a new code gets a new row; a code listed twice in the file ends
        // with its last label.
        exec("UPDATE " + table + " SET " + textColumn + " = " + sql::text(tag.getLabel()) + " WHERE " + codeColumn +
                 " = " + codeText + "; INSERT INTO " + table + " (" + codeColumn + ", " + textColumn + ") SELECT " +
                 codeText + ", " + sql::text(tag.getLabel()) + " WHERE NOT EXISTS (SELECT 1 FROM " + table +
                 " WHERE " + codeColumn + " = " + codeText + ");",
             what);
    }
    transaction.commit();
    // The caller stores this result in m_lastLoadAccepted, which assertCollectPointTag and
    // assertMeterTag require to be true.
    return !tags.empty();
}

// Splits one radio-key line at its separator into the record's fields.
bool splitKeyLine(AMRKeyLine& line) {
    // Works on a copy with trailing CR and LF removed, so the last field carries no line end.
    std::wstring raw = line.rawLine;
    while (!raw.empty() && (raw.back() == L'\r' || raw.back() == L'\n'))
        raw.pop_back();
    std::vector<std::wstring> fields;
    std::wstring::size_type from = 0;
    while (true) {
        // Splits at every `leading` character, so n separators give n + 1 fields: "a;b;" gives
        // three fields, the last one empty.
        const auto at = raw.find(line.leading, from);
        fields.push_back(raw.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + 1;
    }
    // Exactly ten fields are required. Any other count, such as a key text that itself holds the
    // separator, rejects the line.
    if (fields.size() != 10)
        return false;
    for (std::wstring& f : fields)
        StrConv::rtrim(f), StrConv::ltrim(f);
    const auto toInt = [](std::wstring text, int& value) { return StrConv::toInt(text, value); };
    line.serialNumber = fields[0];
    line.hardwareVersion = fields[1];
    line.firmwareVersion = fields[2];
    // The four address fields must parse as integers. The other texts, keys included, are kept as
    // they are after trimming.
    if (!toInt(fields[3], line.wmbusMeterId) || !toInt(fields[4], line.wmbusManufacturerId) ||
        !toInt(fields[5], line.wmbusVersion) || !toInt(fields[6], line.wmbusDeviceType))
        return false;
    line.wmbusMode5Key = fields[7];
    line.wmbusMode7Key = fields[8];
    line.wmbusKeyExchangeKey = fields[9];
    return true;
}

} // namespace

// The second argument is not used. Nothing is opened until loadCore.
CoreEngine::CoreEngine(const std::string& workDir, bool) : m_workDir(workDir) {}

// The round models handed out by getRoundsList are destroyed first. The shared database is then
// closed only if this engine opened it.
CoreEngine::~CoreEngine() {
    m_rounds.clear();
    if (m_loaded)
        DBManager::getInstance().closeDatabase();
}

// onLoaded is called whether or not the database opened. A failure shows later, when
// requireDatabase throws m_loadError.
void CoreEngine::loadCore(std::function<void()> onLoaded) {
    const std::string path = m_workDir + "/" + kDatabaseFileName;
    struct stat status {};
    // A missing file must not be replaced by a fresh database: the batch would
    // send that empty database back to the handheld.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_loadError = "No handheld database " + path + ".";
    } else {
        try {
            if (DBManager::getInstance().initialize(m_workDir, 0, true))
                m_loaded = true;
            else
                m_loadError = path + " is not a handheld database (error " +
                              std::to_string(DBManager::getInstance().getLastError()) + ").";
        } catch (const std::exception& e) {
            m_loadError = path + " is not a handheld database: " + e.what();
        }
        // Any failed open, whether by result or by exception, closes the shared connection again.
        if (!m_loaded)
            DBManager::getInstance().closeDatabase();
    }
    if (onLoaded)
        onLoaded();
}

// Every loader and unloader calls this first. The message is the reason loadCore recorded, or a
// generic one when loadCore never ran.
void CoreEngine::requireDatabase() const {
    if (!m_loaded)
        throw ModuleQuarn::Exception(m_loadError.empty() ? std::string("The round engine is not loaded.")
                                                         : m_loadError);
}

// Parses the file, checks that the requested round is in it, then replaces each chosen round
// inside one transaction. Nothing is written when parsing or the check fails.
void CoreEngine::loadRounds(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    std::vector<ParsedRound> rounds = parseRoundFile(file, encoding);
    const bool all = code == ALL_ROUNDS;
    // Example: the file holds rounds "A" and "B" and the code is "C". found stays false and the
    // load throws before any transaction. With ALL_ROUNDS, found is true as soon as the file holds
    // one round.
    bool found = false;
    for (const ParsedRound& r : rounds)
        found = found || all || r.header.getCode() == code;
    if (!found)
        throw ModuleQuarn::Exception(all ? "No round in file " + file + "."
                                         : "Round " + StringUtils::to_string(code) + " not found in file " + file +
                                               ".");

    const long long stamp = now();
    Transaction transaction;
    for (ParsedRound& r : rounds) {
        if (!all && r.header.getCode() != code)
            continue;
        // A round loaded again replaces the one the handheld holds.
        std::vector<long long> old;
        // All ids with this code are gathered first. Each is then removed with every row that
        // depends on it, inside this load's transaction.
        sql::rows("SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = " + sql::text(r.header.getCode()) + ";",
                  [&](sqlite3_stmt* row) { old.push_back(sql::columnInteger(row, 0, -1)); });
        for (long long id : old)
            removeRoundById(id);

        // The header's default wheels are stored on the round. They are also the fallback
        // insertMeter uses for meters without their own count.
        const int wheels = r.header.getDefaultMeterWheels();
        exec("INSERT INTO TBL_ROUNDS (RND_code, RND_name, RND_last_date_change, RND_default_wheels, RND_note, "
             "RND_import_date) VALUES (" +
                 sql::text(r.header.getCode()) + ", " + sql::text(r.header.getName()) + ", " + sql::number(stamp) +
                 ", " + sql::numberOrNull(wheels) + ", " + sql::text(r.header.getMessage()) + ", " +
                 sql::number(r.header.getRoundImportDate()) + ");",
             "adding a round");
        // The area rows and every meter of this round point to this id.
        const long long roundId = sql::lastInsertId();
        insertAreas(roundId, r.header);
        for (const MeterSubscriberQuarnModel& m : r.meters)
            insertMeter(roundId, stamp, wheels, m);
    }
    transaction.commit();
}

void CoreEngine::loadCollectPointTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = loadTags(file, encoding, "TBL_CLP_TAG", "CPG_code", "CPG_text", "adding a tag");
}

void CoreEngine::loadMeterTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = loadTags(file, encoding, "TBL_METER_TAG", "MTG_code", "MTG_text", "adding a message");
}

// Reads and checks every radio-key line before the transaction, so one malformed line stops the
// load with nothing written.
void CoreEngine::loadAMRKey(const std::string& file, int encoding) {
    requireDatabase();
    std::vector<AMRKeyQuarnModel> keys;
    iFileStream in;
    openInput(in, file, encoding);
    while (!in.eof()) {
        AMRKeyLine line;
        in.getline(line);
        if ((in.rdstate() & iFileStream::FAILBIT) != 0)
            break;
        std::wstring trimmed = line.rawLine;
        StrConv::rtrim(trimmed);
        // A line that is empty after trimming on the right, or that starts with '#', is skipped.
        if (trimmed.empty() || trimmed[0] == L'#')
            continue;
        if (!splitKeyLine(line))
            failLine(file, in.getLineNumber(), "a radio-key line holds ten fields separated by ';'");
        AMRKeyQuarnModel key(line);
        // Only mandatory-field errors are checked here; splitKeyLine has already parsed the
        // numeric fields.
        const QE::FieldErrors mandatory = key.getMandatoryErrors();
        if (!mandatory.empty())
            failLine(file, in.getLineNumber(), describe(mandatory));
        keys.push_back(key);
    }
    Transaction transaction;
    for (const AMRKeyQuarnModel& k : keys) {
        // Deletes, then inserts, by serial. A serial already held is replaced whole, and a serial
        // listed twice keeps its last line.
        exec("DELETE FROM TBL_RADIO_KEY WHERE RDK_serialNumber = " + sql::text(k.serialNumber) +
                 "; INSERT INTO TBL_RADIO_KEY (RDK_serialNumber, RDK_hardwareVersion, RDK_firmwareVersion, "
                 "RDK_wmBusAddress_MeterId, RDK_wmBusAddress_ManufacturerId, RDK_wmBusAddress_Version, "
                 "RDK_wmBusAddress_DeviceType, RDK_wmBusKey_Mode5, RDK_wmBusKey_Mode7, RDK_wmBusKeyExchangeKey) "
                 "VALUES (" +
                 sql::text(k.serialNumber) + ", " + sql::text(k.hardwareVersion) + ", " + sql::text(k.firmwareVersion) +
                 ", " + sql::number(k.wmBusAddress_MeterId) + ", " + sql::number(k.wmBusAddress_ManufacturerId) + ", " +
                 sql::number(k.wmBusAddress_Version) + ", " + sql::number(k.wmBusAddress_DeviceType) + ", " +
                 sql::text(k.wmBusKey_Mode5) + ", " + sql::text(k.wmBusKey_Mode7) + ", " +
                 sql::text(k.wmBusKeyExchangeKey) + ");",
             "adding a radio key");
    }
    transaction.commit();
    // A file of only comments or blank lines commits an empty transaction and leaves the flag
    // false.
    m_lastLoadAccepted = !keys.empty();
}

// Follows the tag loads: the whole file is parsed first, then written in one transaction.
void CoreEngine::loadParameters(const std::string& file, int encoding) {
    requireDatabase();
    std::vector<ParameterQuarnModel> parameters;
    readLines<ParameterLine::parameterLine_t>(file, encoding, ParameterLine::LENGTH,
                                              [&](const ParameterLine::parameterLine_t& line, int n) {
                                                  ParameterQuarnModel parameter(line);
                                                  requireValidLine(parameter, file, n);
                                                  parameters.push_back(parameter);
                                              });
    Transaction transaction;
    for (const ParameterQuarnModel& p : parameters) {
        const std::string key = sql::text(p.getKey());
        // Deletes, then inserts, by key. A key listed twice keeps its last value.
        exec("DELETE FROM TBL_PARAMETERS WHERE PRM_key = " + key +
                 "; INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) "
                 "VALUES (" +
                 key + ", " + sql::text(p.getValue()) + ");",
             "adding a parameter");
    }
    transaction.commit();
    m_lastLoadAccepted = !parameters.empty();
}

// True only after a tag load that held at least one tag, and when no tag is left with an empty or
// NULL code. A failed count query falls back to 1 and so answers false.
bool CoreEngine::assertCollectPointTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::integer("SELECT COUNT(*) FROM TBL_CLP_TAG WHERE CPG_code IS NULL OR CPG_code = '';", 1) == 0;
}

bool CoreEngine::assertMeterTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::integer("SELECT COUNT(*) FROM TBL_METER_TAG WHERE MTG_code IS NULL OR MTG_code = '';", 1) == 0;
}

// Gathers the round ids first, then opens the file and writes, for each round in code order, its
// header followed by its meter lines.
void CoreEngine::downloadRoundToQuarnFile(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    struct Round {
        long long id;
        std::wstring code;
    };
    std::vector<Round> rounds;
    const bool all = code == ALL_ROUNDS;
    std::string select = "SELECT RND_id, RND_code FROM TBL_ROUNDS";
    if (!all)
        select += " WHERE RND_code = " + sql::text(code);
    select += " ORDER BY RND_code, RND_id;";
    // A failed select throws before the output file is opened.
    if (!sql::rows(select, [&](sqlite3_stmt* row) {
            rounds.push_back({sql::columnInteger(row, 0, -1), sql::columnText(row, 1)});
        }))
        throw ModuleQuarn::Exception("Cannot read the rounds of the handheld database.");
    // Unloading all rounds from a database with none is not an error: the file is opened and gets
    // no line.
    if (!all && rounds.empty())
        throw ModuleQuarn::Exception("Round " + StringUtils::to_string(code) + " not found.");

    oFileStream out;
    try {
        out.open(file.c_str(), encoding);
        for (const Round& r : rounds) {
            bool written = false;
            // The header is selected by id. The written flag keeps it to one header line even if
            // more rows come back.
            safeRows("SELECT RND_id, RND_code, RND_name, RND_default_wheels, RND_note, RND_import_date FROM "
                     "TBL_ROUNDS WHERE RND_id = " +
                         sql::number(r.id) + ";",
                     [&](sqlite3_stmt* row) {
                         if (!written)
                             writeHeader(out, r.id, row);
                         written = true;
                     });
            writeMeters(out, r.id, r.code);
        }
    } catch (const ModuleQuarn::Exception&) {
        // Errors already worded by this engine pass through unchanged. Any other error, from the
        // stream, is wrapped with the file's name.
        throw;
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot write file " + file + ": " + e.what());
    }
    // The file is closed here only when every line was written.
    out.close();
}

// Reads every parameter in id order before the file is opened, so a failed read throws with no
// file opened.
void CoreEngine::downloadParameterToFile(const std::string& file, int encoding) {
    requireDatabase();
    std::vector<ParameterQuarnModel> parameters;
    if (!sql::rows("SELECT PRM_key, PRM_value FROM TBL_PARAMETERS ORDER BY PRM_id;", [&](sqlite3_stmt* row) {
            ParameterQuarnModel p;
            p.setKey(sql::columnText(row, 0));
            p.setValue(sql::columnText(row, 1));
            parameters.push_back(p);
        }))
        throw ModuleQuarn::Exception("Cannot read the parameters of the handheld database.");
    oFileStream out;
    try {
        out.open(file.c_str(), encoding);
        for (ParameterQuarnModel& p : parameters) {
            ParameterLine::parameterLine_t line = p.toParameterLine();
            if (!p.getBuildErrors().empty())
                throw ModuleQuarn::Exception("Cannot write parameter " + StringUtils::to_string(p.getKey()) + ": " +
                                             describe(p.getBuildErrors()));
            out.putLine(line, ParameterLine::LENGTH);
        }
        // An empty parameter list still leaves the file there for the office to read.
        if (parameters.empty())
            out.putLine(std::wstring(), false);
    } catch (const ModuleQuarn::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot write file " + file + ": " + e.what());
    }
    out.close();
}

// Rebuilds the list on each call. The pointers returned earlier die with m_rounds.clear(), so a
// caller must not keep a list across calls. When the database is not loaded, the list is empty.
std::vector<RoundModel*> CoreEngine::getRoundsList() {
    m_rounds.clear();
    std::vector<RoundModel*> list;
    if (!m_loaded)
        return list;
    sql::rows("SELECT RND_code, RND_name, RND_last_date_change FROM TBL_ROUNDS ORDER BY RND_code, RND_id;",
              [&](sqlite3_stmt* row) {
                  m_rounds.push_back(std::make_unique<RoundModel>(sql::columnText(row, 0), sql::columnText(row, 1),
                                                                  static_cast<long>(sql::columnInteger(row, 2, 0))));
                  list.push_back(m_rounds.back().get());
              });
    return list;
}

// Removes one round and everything depending on it in one multi-statement run, children before
// parents. The subqueries read TBL_COLLECT_POINT and TBL_CLP_MTR_LINK, so those tables are cleared
// near the end, after every row found through them. Addresses go before the subscribers and
// collect points that name them. Returns sql::run's result.
bool CoreEngine::removeRoundById(long long id) {
    const std::string r = sql::number(id);
    const std::string places = "(SELECT CLP_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = " + r + ")";
    const std::string links = "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + places + ")";
    const std::string meters = "(SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + places + ")";
    const std::string subscribers = "(SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN " + places + ")";
    const std::string reads = "(SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id IN " + links + ")";
    // Links to reads and alarms are deleted first, since they point at reads and history rows.
    // Meters are deleted only after their radio links and enquiry results.
    return sql::run("DELETE FROM TBL_RDS_RDE_LINK WHERE REL_RDS_id IN " + reads + ";" +
                    "DELETE FROM TBL_ALARM WHERE LRM_RDS_id IN " + reads +
                    " OR LRM_RDH_id IN (SELECT RDH_id FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + links + ");" +
                    "DELETE FROM TBL_READS WHERE RDS_CML_id IN " + links + ";" +
                    "DELETE FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + links + ";" +
                    "DELETE FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN " + meters + ";" +
                    "DELETE FROM TBL_ENQUIRY_RESULT WHERE ENQ_RST_MTR_id IN " + meters + ";" +
                    "DELETE FROM TBL_METER WHERE MTR_id IN " + meters + ";" +
                    "DELETE FROM TBL_ADDRESS WHERE ADR_id IN (SELECT SBC_ADR_id FROM TBL_SUBSCRIBERS WHERE SBC_id IN " +
                    subscribers + ") OR ADR_id IN (SELECT CLP_ADR_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = " + r +
                    ");" + "DELETE FROM TBL_SUBSCRIBERS WHERE SBC_id IN " + subscribers + ";" +
                    "DELETE FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN " + places + ";" +
                    "DELETE FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + places + ";" +
                    "DELETE FROM TBL_COLLECT_POINT WHERE CLP_RND_id = " + r + ";" +
                    "DELETE FROM TBL_ROUND_METER_AREA WHERE RMA_RND_id = " + r + ";" +
                    "DELETE FROM TBL_ROUND_SUBSCRIBER_AREA WHERE RSA_RND_id = " + r + ";" +
                    "DELETE FROM TBL_AUTHORISED_USERS WHERE ARS_RND_id = " + r + ";" +
                    "DELETE FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id = " + r + ";" +
                    "DELETE FROM TBL_ROUNDS WHERE RND_id = " + r + ";");
}

// Removes every round with this code. Returns false when the database is not loaded, no round
// matches, or any removal fails. Each removal is still tried after a failure, because
// removeRoundById is evaluated before the &&.
bool CoreEngine::removeRoundByCode(const std::wstring& code) {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    sql::rows("SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = " + sql::text(code) + ";",
              [&](sqlite3_stmt* row) { ids.push_back(sql::columnInteger(row, 0, -1)); });
    if (ids.empty())
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = removeRoundById(id) && removed;
    return removed;
}

// Does the same for every round, and also returns false when the id query fails. No transaction
// wraps it, so a failure part-way leaves the earlier rounds removed.
bool CoreEngine::removeAllRounds() {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    if (!sql::rows("SELECT RND_id FROM TBL_ROUNDS;",
                   [&](sqlite3_stmt* row) { ids.push_back(sql::columnInteger(row, 0, -1)); }))
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = removeRoundById(id) && removed;
    return removed;
}

} // namespace engine
