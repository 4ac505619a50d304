// Our round engine: the line files of the office on one side, the handheld
// database "sorbenne.db" on the other. How the lines map to the tables (the README
// holds the same table):
//
//   round header '0'   -> TBL_ROUNDS (code, name, default wheels, message in RND_note,
//                         import date, reserved user code as RND_default_USR_id;
//                         RND_last_date_change = time of the load), its information
//                         areas -> TBL_ROUND_METER_AREA and TBL_ROUND_SUBSCRIBER_AREA
//                         (type = TBL_FIELD_TYPE.FTY_code). No column: consumption limit.
//   meter line '1'     -> TBL_ADDRESS (an empty one per place), TBL_COLLECT_POINT (card
//                         order, subscriber information, subscriber marking code as its
//                         collect-point tag), TBL_SUBSCRIBERS + TBL_SBC_CLP_LINK,
//                         TBL_METER (serial, corrected serial and wheels, meter
//                         information, message, meter marking code in MTR_anomaly and as
//                         its meter tag, -1 without one as in the handheld's own rows),
//                         TBL_METER_MODEL (wheels and fluid; shared by equal meters),
//                         TBL_CLP_MTR_LINK (installation year as CML_start_date, else the
//                         time of the load as the subscriber link's start; estimated
//                         consumption, change authorisation),
//                         history slots -> TBL_READS_HISTORY (RDH_from_facturation, type
//                         = RMT_value, date, consumption; they come back from slot 1 on),
//                         previous reading ->
//                         TBL_READS_HISTORY (RDH_previous_read), new reading -> TBL_READS
//                         (status = RCS_code, method = RMT_value, reader = USR_usercode)
//   radio module '2'   -> TBL_RADIO (serial, internal serial, data as RDO_decryptKey, failed
//                         reads as RDO_read_try_count and RDO_last_read_try_date; one row
//                         per serial), TBL_RADIO_MODEL (module reference as RMD_type,
//                         maximum index as RMD_index_limit, maker -1), TBL_MTR_RDO_LINK
//                         (installation date, sensor port, external = not MRL_from_maker),
//                         the meter's TBL_METER_MODEL (meter reference as MMD_model, unit
//                         as MMD_unit, maximum index as MMD_index_max), previous and
//                         current reading -> TBL_READS_HISTORY (RDH_MRL_id, meter and
//                         radio index; previous: RDH_previous_read), alarm word and a
//                         numeric status -> TBL_ALARM (kinds "RAWAlarm", "RAWStatus").
//                         No column: pulse weight, a status that is not a number.
//   meter change '3'   -> TBL_UNMOUT_METER (old meter, date), a new TBL_METER (new serial,
//                         model of the new wheels), a new TBL_CLP_MTR_LINK from the
//                         installation date, the old one ended then and pointing to it by
//                         CML_CML_replacement_id, new index -> TBL_READS_HISTORY
//                         (RDH_previous_read) of the new installation
//   extended reading '4' -> TBL_READS_HISTORY (RDH_RMT_id = the remote method 'T', date,
//                         meter index, backflow as RDH_extend_value) of the fitting of
//                         its module (made when no radio line fitted it), six flags ->
//                         TBL_ALARM ("RAWAlarm"), each slot -> TBL_READS_HISTORY under it
//                         (RDH_RDH_history_parent_id) with its digit in TBL_ALARM. No
//                         column: reserved alarm; slots come back from slot 1 on.
//   enquiry page '5'   -> TBL_ENQUIRY + TBL_ENQ_RND_LINK (one per round), TBL_ENQUIRY_PAGE
//                         + TBL_ENQ_PGE_LINK (order), labels A to P -> TBL_ENQUIRY_CODE
//                         (code letter, label) + TBL_ENQ_PGE_CDE_LINK, area k ->
//                         TBL_ENQUIRY_LABEL + TBL_ENQUIRY_LINE (type, size) +
//                         TBL_ENQ_PGE_LNE_LINK (order k), its list -> TBL_ENQ_CDE_LNE_LINK
//   enquiry answers '6' -> TBL_ENQUIRY_RESULT per answered area (meter, line of the page's
//                         area, code, result text, date), mode -> ENQ_LNE_mode of the line
//   GPS and score '7'  -> TBL_GPS_POSITION (set fields only) as the meter's MTR_GPS_id
//   record information '9' -> no column
//   collect-point tags -> TBL_CLP_TAG, meter tags (messages) -> TBL_METER_TAG (by code)
//   radio keys         -> TBL_RADIO_KEY (by serial; one line "serial;hardware;firmware;
//                         meter id;manufacturer id;version;device type;key 5;key 7;
//                         exchange key")
//   parameters         -> TBL_PARAMETERS (by key)
//
// A reader, a collect-point tag or a history reading type that the handheld does not
// know is added to its table, so that the code comes back. Unloading writes the header
// and the round's enquiry pages, then per place, by card order, the meter line of the
// meter the round brought followed by its lines '2', '3', '4', '6' and '7' built from
// what the database holds then (a reading the handheld took with a module comes back
// as that module's current reading). Every file is read and checked whole before the
// database changes: the connection runs without a journal, so a half-applied file
// could not be rolled back. What a file carries that no column holds is logged, one
// Warn line per kind with its count.
//
// A load of 100,000 meters must cost about what moving the database does. So a
// round file is checked line by line, and of each meter line only the values the
// load writes are kept, packed, so that no line is parsed twice (the lines that
// follow a meter line, rarer, are kept as a compact copy and parsed again while
// the rows go in); each
// statement of a load is compiled once and gets its values bound; row ids come
// from the connection; look-ups that repeat from meter to meter (meter models,
// tags, readers, codes, radio models and serials) are asked once per load. An unload
// asks once per round which kinds of lines it holds and writes through one buffer, a
// block at a time.

#include "CoreEngine.h"

#include "EngineSql.h"
#include "EngineText.h"

#include "dbmanager.h"

#include "MeterLineStore.h"
#include "MeterLines.h"
#include "QuarnAccessors.h"
#include "RoundLinesLoad.h"
#include "RoundLinesUnload.h"

#include <EnquiryDefinitionQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <ParameterQuarnModel.h>
#include <RecordInformationQuarnModel.h>
#include <QuarnStreamExceptions.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <StringUtils.h>
#include <TagQuarnModel.h>
#include <iFileStream.h>
#include <oFileStream.h>
#include <AMRKeyQuarnModel.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace engine {

namespace sql = engine_sql;

const wchar_t* const CoreEngine::ALL_ROUNDS = L"ALL_ROUNDS";

namespace {

const char* const kDatabaseFileName = "sorbenne.db";
// Meters whose rows go in together, one statement per table.
const std::size_t kMetersPerInsert = 64;

// The meter lines of a round file, as few bytes as they take: a line is its
// characters up to the zeros that fill the buffer, a run of three or more blanks
// folds into three bytes, and the byte 0 escapes a NUL (0 0), a run of blanks
// (0 1 n) and a character above U+00FF (0 2 low high). Read back, a line is the
// very buffer that the reader filled.
class CompactLines {
public:
    void add(const QuarnLine::quarnLine_t& line) {
        m_starts.push_back(m_bytes.size());
        unsigned int end = QuarnLine::LENGTH;
        while (end > 0 && line.line[end - 1] == L'\0')
            --end;
        for (unsigned int i = 0; i < end;) {
            const unsigned int c = static_cast<unsigned int>(line.line[i]) & 0xFFFF;
            if (c == L' ') {
                unsigned int run = 1;
                while (i + run < end && run < 255 && line.line[i + run] == L' ')
                    ++run;
                if (run >= 3) {
                    m_bytes += '\0';
                    m_bytes += '\1';
                    m_bytes += static_cast<char>(run);
                } else {
                    m_bytes.append(run, ' ');
                }
                i += run;
                continue;
            }
            if (c == 0) {
                m_bytes += '\0';
                m_bytes += '\0';
            } else if (c > 0xFF) {
                m_bytes += '\0';
                m_bytes += '\2';
                m_bytes += static_cast<char>(c & 0xFF);
                m_bytes += static_cast<char>(c >> 8);
            } else {
                m_bytes += static_cast<char>(c);
            }
            ++i;
        }
    }

    std::size_t size() const { return m_starts.size(); }

    void get(std::size_t index, QuarnLine::quarnLine_t& line) const {
        const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_bytes.size();
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data());
        unsigned int out = 0;
        for (std::size_t k = m_starts[index]; k < end && out < QuarnLine::LENGTH;) {
            if (bytes[k] != 0) {
                line.line[out++] = static_cast<wchar_t>(bytes[k++]);
            } else if (bytes[k + 1] == 0) {
                line.line[out++] = L'\0';
                k += 2;
            } else if (bytes[k + 1] == 1) {
                for (unsigned int n = bytes[k + 2]; n > 0 && out < QuarnLine::LENGTH; --n)
                    line.line[out++] = L' ';
                k += 3;
            } else {
                line.line[out++] = static_cast<wchar_t>(bytes[k + 2] | (bytes[k + 3] << 8));
                k += 4;
            }
        }
        std::fill(line.line + out, line.line + QuarnLine::LENGTH, L'\0');
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_starts;
};

struct ParsedRound {
    RoundQuarnModel header;
    std::size_t firstMeter = 0;
    std::size_t meterCount = 0;
    std::vector<EnquiryDefinitionQuarnModel> pages;
};

// The values of the meter lines, and apart the lines that follow each of them
// (types '2', '3', '4', '6', '7'): the lines of meter k are extras[firstExtra[k]]
// up to extras[firstExtra[k + 1]].
struct ParsedRoundFile {
    std::vector<ParsedRound> rounds;
    MeterLineStore meters;
    CompactLines extras;
    std::vector<std::size_t> firstExtra;
    long long recordLines = 0;
};

[[noreturn]] void failLine(const std::string& file, int line, const std::string& why) {
    throw ModuleQuarn::Exception("Invalid line " + std::to_string(line) + " in file " + file + ": " + why);
}

// A line that holds nothing but its line end (or trailing blanks) is skipped.
template <typename Buffer> bool blank(const Buffer& line, unsigned int size) {
    for (unsigned int i = 0; i < size; ++i) {
        const wchar_t c = line.line[i];
        if (c == L'\0')
            return true;
        if (c != L' ' && c != L'\r' && c != L'\t')
            return false;
    }
    return true;
}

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
            in.getline(size, line);
        } catch (const std::exception& e) {
            failLine(file, in.getLineNumber(), e.what());
        }
        if ((in.rdstate() & iFileStream::FAILBIT) != 0)
            break;
        if (!blank(line, size))
            handle(line, in.getLineNumber());
    }
}

// Stops the load at a line whose fields do not parse or lack a mandatory value.
template <typename Model> void requireValidLine(Model& model, const std::string& file, int n) {
    QE::FieldErrors errors = model.getParseErrors();
    const QE::FieldErrors mandatory = model.getMandatoryErrors();
    errors.insert(errors.end(), mandatory.begin(), mandatory.end());
    if (!errors.empty())
        failLine(file, n, describe(errors));
}

// Checks every line of a round file with its model; keeps the headers and the
// enquiry pages, the values of the meter lines and a compact copy of the lines
// that follow them. A line that belongs to a meter must follow that meter's line and
// name it (or the meter that a change before it fitted); an answer must name a
// page of its round.
void parseRoundFile(const std::string& file, int encoding, ParsedRoundFile& parsed) {
    std::vector<std::wstring> serials; // of the current meter, with the meters its changes fitted
    std::vector<std::pair<std::wstring, int>> answeredPages;
    const auto endRound = [&]() {
        if (parsed.rounds.empty())
            return;
        const ParsedRound& round = parsed.rounds.back();
        for (const auto& [page, n] : answeredPages) {
            bool found = false;
            for (const EnquiryDefinitionQuarnModel& p : round.pages)
                found = found || p.getPageNumber() == page;
            if (!found)
                failLine(file, n,
                         "enquiry answer for page " + StringUtils::to_string(page) +
                             ", which no enquiry page of its round defines");
        }
        answeredPages.clear();
    };
    const auto requireMeter = [&](int n, const std::wstring& serial) {
        if (serials.empty())
            failLine(file, n, "line before any meter line of its round");
        for (const std::wstring& s : serials)
            if (s == serial)
                return;
        failLine(file, n,
                 "meter " + StringUtils::to_string(serial) + " is not the meter of the line before it (" +
                     StringUtils::to_string(serials.front()) + ")");
    };
    readLines<QuarnLine::quarnLine_t>(
        file, encoding, QuarnLine::LENGTH, [&](const QuarnLine::quarnLine_t& line, int n) {
            const wchar_t type = line.line[0];
            if (type == L'0') {
                RoundQuarnModel header(line);
                requireValidLine(header, file, n);
                endRound();
                parsed.rounds.push_back(ParsedRound{header, parsed.meters.size(), 0, {}});
                serials.clear();
                return;
            }
            if (parsed.rounds.empty())
                failLine(file, n, "line before any round header");
            if (type == L'1') {
                MeterSubscriberQuarnModel meter(line);
                requireValidLine(meter, file, n);
                parsed.meters.add(meter);
                parsed.firstExtra.push_back(parsed.extras.size());
                ++parsed.rounds.back().meterCount;
                serials.assign(1, meter.getMeterSerialNumber());
                return;
            }
            switch (type) {
            case L'2': {
                AMRQuarnModel radio(line);
                requireValidLine(radio, file, n);
                requireMeter(n, radio.getMeterSerialNumber());
                break;
            }
            case L'3': {
                MeterChangeQuarnModel change(line);
                requireValidLine(change, file, n);
                if (serials.empty() || serials.back() != change.getOldMeterSerialNumber())
                    requireMeter(n, change.getOldMeterSerialNumber());
                if (serials.back() != change.getOldMeterSerialNumber())
                    failLine(file, n,
                             "meter " + StringUtils::to_string(change.getOldMeterSerialNumber()) +
                                 " was already replaced");
                serials.push_back(change.getNewMeterSerialNumber());
                break;
            }
            case L'4': {
                ExtendedAMRQuarnModel reading(line);
                requireValidLine(reading, file, n);
                requireMeter(n, reading.getMeterSerialNumber());
                break;
            }
            case L'5': {
                EnquiryDefinitionQuarnModel page(line);
                requireValidLine(page, file, n);
                for (const EnquiryDefinitionQuarnModel& p : parsed.rounds.back().pages)
                    if (p.getPageNumber() == page.getPageNumber())
                        failLine(file, n,
                                 "enquiry page " + StringUtils::to_string(page.getPageNumber()) +
                                     " is defined twice in its round");
                parsed.rounds.back().pages.push_back(page);
                return;
            }
            case L'6': {
                EnquiryResultQuarnModel answer(line);
                requireValidLine(answer, file, n);
                requireMeter(n, answer.getMeterSerialNumber());
                answeredPages.emplace_back(answer.getPageNumber(), n);
                break;
            }
            case L'7': {
                ExtendedDataQuarnModel data(line);
                requireValidLine(data, file, n);
                requireMeter(n, data.getMeterSerialNumber());
                break;
            }
            case L'9': {
                RecordInformationQuarnModel record(line);
                requireValidLine(record, file, n);
                ++parsed.recordLines;
                return;
            }
            default:
                failLine(file, n, "unknown line type");
            }
            parsed.extras.add(line);
        });
    endRound();
    parsed.firstExtra.push_back(parsed.extras.size());
}

std::wstring charText(wchar_t c) {
    return std::wstring(1, c);
}

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

[[noreturn]] void updateFailed(const std::string& what) {
    throw ModuleQuarn::Exception("Database update failed while " + what + ".");
}

void exec(const std::string& statement, const std::string& what) {
    if (!sql::run(statement))
        updateFailed(what);
}

void exec(sql::Statement& statement, const std::string& what) {
    if (!statement.run())
        updateFailed(what);
}

// One write of a load. Without a journal a rollback cannot undo anything, so a
// write that fails half-way ends its transaction with what it did; the caller's
// copy of the database is then not sent back (the batch stops at the error).
class Transaction {
public:
    Transaction() { exec("BEGIN TRANSACTION;", "starting the load"); }
    ~Transaction() {
        if (!m_done)
            sql::run("END TRANSACTION;");
    }
    void commit() {
        m_done = true;
        exec("COMMIT;", "ending the load");
    }

private:
    bool m_done = false;
};

// The statements of one round load, each compiled on first use, and the answers
// of its look-ups, asked once per load: within a load only the load itself writes
// to the database, and what it adds (a reader, a collect-point tag or a reading
// type the handheld did not know) goes into the answers as it is added.
class RoundLoad {
public:
    explicit RoundLoad(long long stamp)
        : m_stamp(stamp),
          m_lines(stamp, [this](int wheels, QF::MeterFluid fluid) { return meterModelId(wheels, fluid, nullptr); }) {}

    RoundLinesLoad& lines() { return m_lines; }

    long long insertRound(const RoundQuarnModel& header, const std::vector<EnquiryDefinitionQuarnModel>& pages) {
        m_round.text(1, header.getCode())
            .text(2, header.getName())
            .integer(3, m_stamp)
            .integerOrNull(4, header.getDefaultMeterWheels())
            .text(5, header.getMessage())
            .integer(6, header.getRoundImportDate());
        const std::wstring reserved = header.getReservedUserCode();
        if (reserved.empty())
            m_round.null(7);
        else
            m_round.integer(7, userId(reserved));
        if (!header.getConsumtionLimit().empty())
            m_lines.drop("round consumption limits");
        exec(m_round, "adding a round");
        const long long roundId = sql::lastInsertId();
        insertAreas(roundId, header);
        m_lines.insertPages(roundId, pages);
        return roundId;
    }

    // The rows of a few meters, table by table. Each table receives its rows in the
    // meters' order, so every row has the id it would have had if the meters had
    // gone in one by one.
    void insertMeters(long long roundId, int defaultWheels, const std::vector<MeterLines>& meters) {
        const std::size_t count = meters.size();
        if (count == 0)
            return;
        for (std::size_t i = 0; i < count; ++i)
            m_addresses.integer(0);
        const long long firstAddress = insert(m_addresses, "adding an address");

        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            const std::wstring placeTag = m.getSubscriberMarkingCode();
            const std::optional<long long> placeTagId =
                placeTag.empty() ? std::nullopt : std::optional<long long>(placeTagIdOf(placeTag));
            m_places.integer(roundId).integer(firstAddress + static_cast<long long>(i));
            if (placeTagId)
                m_places.integer(*placeTagId);
            else
                m_places.null();
            m_places.integer(m.getSubscriberCardOrder()).text(m.getSubscriberInformation());
        }
        const long long firstPlace = insert(m_places, "adding a collect point");

        for (std::size_t i = 0; i < count; ++i)
            m_subscribers.integer(firstAddress + static_cast<long long>(i))
                .text(meters[i].meter.getSubscriberInformation());
        const long long firstSubscriber = insert(m_subscribers, "adding a subscriber");
        for (std::size_t i = 0; i < count; ++i)
            m_subscriberLinks.integer(firstSubscriber + static_cast<long long>(i))
                .integer(firstPlace + static_cast<long long>(i))
                .integer(m_stamp);
        insert(m_subscriberLinks, "linking a subscriber");

        m_lines.insertPositions(meters, m_positionIds);
        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            const int wheels = m.getMeterWheels() >= 0 ? m.getMeterWheels() : (defaultWheels >= 0 ? defaultWheels : 0);
            ModelDetails details;
            const long long modelId = meterModelId(wheels, m.getMeterFluidType(), modelDetails(meters[i], details));
            const std::wstring meterTag = m.getMeterMarkingCode();
            const long long meterTagId = meterTag.empty() ? -1 : lookUp(m_meterTags, m_meterTag, meterTag).value_or(-1);
            m_meters.integer(modelId)
                .integer(meterTagId)
                .text(m.getMeterSerialNumber())
                .textOrNull(m.getMeterCorrectedSerialNumber())
                .integerOrNull(m.getMeterCorrectedWheels())
                .text(m.getMeterInformation())
                .textOrNull(meterTag)
                .textOrNull(m.getMeterMessage());
            if (m.getMeterLastUpdateDate() > 0)
                m_meters.integer(m.getMeterLastUpdateDate());
            else
                m_meters.null();
            if (m_positionIds[i])
                m_meters.integer(*m_positionIds[i]);
            else
                m_meters.null();
        }
        const long long firstMeter = insert(m_meters, "adding a meter");

        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            const long installation = m.getMeterInstallationYear();
            const double minimum = m.getMeterMinEstimatedConsumption();
            const double maximum = m.getMeterMaxEstimatedConsumption();
            // Such a value never made a statement that ran.
            if (!std::isfinite(minimum) || !std::isfinite(maximum))
                updateFailed("linking a meter");
            m_meterLinks.integer(firstPlace + static_cast<long long>(i))
                .integer(firstMeter + static_cast<long long>(i))
                .integer(installation == MeterSubscriberQuarnModel::YEAR_UNSET ? m_stamp : installation)
                .text(decimalText(minimum))
                .text(decimalText(maximum))
                .integer(m.getMeterAuthorizedChange() ? 1 : 0);
        }
        const long long firstLink = insert(m_meterLinks, "linking a meter");

        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            if (m.getMeterPreviousReadingDate() > 0)
                m_previousReadings.integer(firstLink + static_cast<long long>(i))
                    .integer(m.getMeterPreviousReadingDate())
                    .integer(m.getMeterPreviousReadingDate())
                    .integer(m.getMeterPreviousReadingIndex());
        }
        insert(m_previousReadings, "adding the previous reading");

        // The billing history: the slots a line writes back, in slot order.
        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            for (const accessors::MeterHistorySlot& slot : accessors::meterHistorySlots) {
                const long date = (m.*slot.date)();
                const long long consumption = (m.*slot.consumption)();
                if (date <= 0 || consumption < 0)
                    continue;
                const std::wstring type = (m.*slot.type)();
                m_history.integer(firstLink + static_cast<long long>(i));
                if (type.empty())
                    m_history.null();
                else
                    m_history.integer(readingTypeId(type));
                m_history.integer(date).integer(date).integer(consumption);
            }
        }
        insert(m_history, "adding the reading history");

        for (std::size_t i = 0; i < count; ++i) {
            const MeterSubscriberQuarnModel& m = meters[i].meter;
            if (m.getMeterReadingDate() <= 0)
                continue;
            const std::wstring reader = m.getMeterReadingUserCode();
            const long long userId = reader.empty() ? 1 : this->userId(reader);
            const std::wstring status = charText(QF::toChar(m.getMeterReadingStatus()));
            const std::wstring method = charText(QF::toChar(m.getMeterReadingMethod()));
            m_readings.integer(firstLink + static_cast<long long>(i))
                .integer(lookUp(m_statuses, m_status, status).value_or(1))
                .integer(lookUp(m_methods, m_method, method).value_or(1))
                .integer(userId)
                .integer(m.getMeterReadingDate())
                .integer(m.getMeterReadingIndex())
                .integer(m.getMeterReadingConsumption());
        }
        insert(m_readings, "adding a reading");

        m_lines.insertAfterMeters(meters, firstPlace, firstMeter, firstLink);
    }

private:
    using Answers = std::map<std::wstring, std::optional<long long>>;

    static long long insert(sql::RowInsert& rows, const std::string& what) {
        long long firstId = -1;
        if (!rows.run(firstId))
            updateFailed(what);
        return firstId;
    }

    // The first row's id for this code, or nothing; asked once per code and load.
    static std::optional<long long> lookUp(Answers& answers, sql::Statement& query, const std::wstring& code) {
        const auto known = answers.find(code);
        if (known != answers.end())
            return known->second;
        const std::optional<long long> id = query.text(1, code).firstInteger();
        answers.emplace(code, id);
        return id;
    }

    // What a radio line says of its meter's model: its reference, unit and largest
    // index (an extended reading gives the reference alone).
    struct ModelDetails {
        std::wstring reference;
        std::optional<double> unit;
        long long indexMax = -1;
        bool operator<(const ModelDetails& o) const {
            return std::tie(reference, unit, indexMax) < std::tie(o.reference, o.unit, o.indexMax);
        }
    };

    static const ModelDetails* modelDetails(const MeterLines& lines, ModelDetails& details) {
        if (!lines.radios.empty()) {
            const AMRQuarnModel& r = lines.radios.front();
            details.reference = r.getMeterReference();
            if (r.getMeterUnit() > 0.0)
                details.unit = r.getMeterUnit();
            details.indexMax = r.getMeterMaxIndex() >= 0 ? r.getMeterMaxIndex() : -1;
            return &details;
        }
        if (!lines.extendedReadings.empty() && !lines.extendedReadings.front().getMeterReference().empty()) {
            details.reference = lines.extendedReadings.front().getMeterReference();
            return &details;
        }
        return nullptr;
    }

    // The meter model of these wheels and this fluid, made when missing. A fluid
    // the handheld does not know has no id and shares the models without fluid.
    // A meter whose radio line describes its model gets a model of that description.
    long long meterModelId(int wheels, QF::MeterFluid fluid, const ModelDetails* details) {
        const std::optional<long long> fluidId =
            fluid == QF::MeterFluid::NotSet ? std::nullopt : lookUp(m_fluids, m_fluid, charText(QF::toChar(fluid)));
        if (details) {
            const auto key = std::make_tuple(wheels, fluidId, *details);
            const auto known = m_describedModels.find(key);
            if (known != m_describedModels.end())
                return known->second;
            m_describedModel.integer(1, wheels);
            if (fluidId)
                m_describedModel.integer(2, *fluidId);
            else
                m_describedModel.null(2);
            m_describedModel.textOrNull(3, details->reference);
            if (details->unit)
                m_describedModel.text(4, decimalText(*details->unit));
            else
                m_describedModel.null(4);
            if (details->indexMax >= 0)
                m_describedModel.text(5, std::to_string(details->indexMax));
            else
                m_describedModel.null(5);
            std::optional<long long> id = m_describedModel.firstInteger();
            if (!id) {
                if (fluidId)
                    m_newDescribedModel.integer(1, *fluidId);
                else
                    m_newDescribedModel.null(1);
                m_newDescribedModel.integer(2, wheels).textOrNull(3, details->reference);
                if (details->unit)
                    m_newDescribedModel.text(4, decimalText(*details->unit));
                else
                    m_newDescribedModel.null(4);
                if (details->indexMax >= 0)
                    m_newDescribedModel.text(5, std::to_string(details->indexMax));
                else
                    m_newDescribedModel.null(5);
                exec(m_newDescribedModel, "adding a meter model");
                id = sql::lastInsertId();
            }
            m_describedModels.emplace(key, *id);
            return *id;
        }
        const auto key = std::make_pair(wheels, fluidId);
        const auto known = m_models.find(key);
        if (known != m_models.end())
            return known->second;
        m_model.integer(1, wheels);
        if (fluidId)
            m_model.integer(2, *fluidId);
        else
            m_model.null(2);
        std::optional<long long> id = m_model.firstInteger();
        if (!id) {
            if (fluidId)
                m_newModel.integer(1, *fluidId);
            else
                m_newModel.null(1);
            m_newModel.integer(2, wheels);
            exec(m_newModel, "adding a meter model");
            id = sql::lastInsertId();
        }
        m_models.emplace(key, *id);
        return *id;
    }

    // A reader the handheld does not know is added, so that the reading keeps its
    // reader's code.
    long long userId(const std::wstring& code) {
        if (const std::optional<long long> id = lookUp(m_users, m_user, code))
            return *id;
        m_newUser.text(1, code);
        exec(m_newUser, "adding a reader");
        const long long id = sql::lastInsertId();
        m_users[code] = id;
        return id;
    }

    // A collect-point tag the handheld does not know is added without text (a tag
    // list loaded later gives it one).
    long long placeTagIdOf(const std::wstring& code) {
        if (const std::optional<long long> id = lookUp(m_placeTags, m_placeTag, code))
            return *id;
        m_newPlaceTag.text(1, code);
        exec(m_newPlaceTag, "adding a collect-point tag");
        const long long id = sql::lastInsertId();
        m_placeTags[code] = id;
        return id;
    }

    // The reading type of a history slot, as a read method (added when unknown).
    long long readingTypeId(const std::wstring& code) {
        if (const std::optional<long long> id = lookUp(m_methods, m_method, code))
            return *id;
        m_newMethod.text(1, code);
        exec(m_newMethod, "adding a reading type");
        const long long id = sql::lastInsertId();
        m_methods[code] = id;
        return id;
    }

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
        const auto insert = [&](sql::Statement& statement, const Area* areas) {
            for (int i = 0; i < RoundQuarnModel::AREA_COUNT; ++i) {
                const Area& a = areas[i];
                if (a.position < 0)
                    continue;
                statement.integer(1, roundId)
                    .text(2, charText(QF::toChar(a.type)))
                    .text(3, a.label)
                    .integer(4, a.position)
                    .integer(5, a.length)
                    .integer(6, i + 1);
                exec(statement, "adding an information area");
            }
        };
        insert(m_meterArea, meterAreas);
        insert(m_subscriberArea, subscriberAreas);
    }

    const long long m_stamp;

    sql::Statement m_round{"INSERT INTO TBL_ROUNDS (RND_code, RND_name, RND_last_date_change, RND_default_wheels, "
                           "RND_note, RND_import_date, RND_default_USR_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);"};
    sql::Statement m_meterArea{"INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
                               "RMA_size, RMA_number) VALUES (?1, COALESCE((SELECT FTY_id FROM TBL_FIELD_TYPE "
                               "WHERE FTY_code = ?2), 0), ?3, ?4, ?5, ?6);"};
    sql::Statement m_subscriberArea{"INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_RND_id, RSA_FTY_id, RSA_label, "
                                    "RSA_position, RSA_size, RSA_number) VALUES (?1, COALESCE((SELECT FTY_id FROM "
                                    "TBL_FIELD_TYPE WHERE FTY_code = ?2), 0), ?3, ?4, ?5, ?6);"};
    sql::RowInsert m_addresses{"INSERT INTO TBL_ADDRESS (ADR_update) VALUES ", "(?)", 1};
    sql::RowInsert m_places{"INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_card_order, "
                            "CLP_informations) VALUES ",
                            "(?, ?, ?, ?, ?)", 5};
    sql::RowInsert m_subscribers{"INSERT INTO TBL_SUBSCRIBERS (SBC_ADR_id, SBC_firstname, SBC_informations) VALUES ",
                                 "(?, '', ?)", 2};
    sql::RowInsert m_subscriberLinks{"INSERT INTO TBL_SBC_CLP_LINK (SCL_SBC_id, SCL_CLP_id, SCL_start_date) VALUES ",
                                     "(?, ?, ?)", 3};
    sql::RowInsert m_meters{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number, "
                            "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                            "MTR_update_date, MTR_GPS_id) VALUES ",
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 10};
    sql::RowInsert m_meterLinks{"INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, "
                                "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation) VALUES ",
                                "(?, ?, ?, ?, ?, ?)", 6};
    sql::RowInsert m_previousReadings{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, "
                                      "RDH_start_date, RDH_meter_index, RDH_previous_read) VALUES ",
                                      "(?, 1, ?, ?, ?, 1)", 4};
    sql::RowInsert m_history{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RMT_id, RDH_USR_id, RDH_end_date, "
                             "RDH_start_date, RDH_consumption, RDH_from_facturation, RDH_previous_read) VALUES ",
                             "(?, ?, 1, ?, ?, ?, 1, 0)", 5};
    sql::RowInsert m_readings{"INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_USR_id, RDS_date, "
                              "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                              "RDS_current) VALUES ",
                              "(?, ?, ?, ?, ?, ?, 0, ?, 0, 0, 1)", 7};
    sql::Statement m_model{"SELECT MMD_id FROM TBL_METER_MODEL WHERE MMD_wheels = ?1 AND MMD_FLD_id IS ?2 AND "
                           "MMD_MNF_id IS NULL AND MMD_model IS NULL LIMIT 1;"};
    sql::Statement m_newModel{"INSERT INTO TBL_METER_MODEL (MMD_FLD_id, MMD_wheels) VALUES (?1, ?2);"};
    sql::Statement m_describedModel{"SELECT MMD_id FROM TBL_METER_MODEL WHERE MMD_wheels = ?1 AND MMD_FLD_id IS ?2 AND "
                                    "MMD_MNF_id IS NULL AND MMD_model IS ?3 AND MMD_unit IS ?4 AND MMD_index_max IS ?5 "
                                    "ORDER BY MMD_id LIMIT 1;"};
    sql::Statement m_newDescribedModel{"INSERT INTO TBL_METER_MODEL (MMD_FLD_id, MMD_wheels, MMD_model, MMD_unit, "
                                       "MMD_index_max) VALUES (?1, ?2, ?3, ?4, ?5);"};
    sql::Statement m_newUser{"INSERT INTO TBL_USERS (USR_username, USR_usercode) VALUES (?1, ?1);"};
    sql::Statement m_newPlaceTag{"INSERT INTO TBL_CLP_TAG (CPG_code, CPG_text) VALUES (?1, '');"};
    sql::Statement m_newMethod{"INSERT INTO TBL_READ_METHOD (RMT_name, RMT_value) VALUES (?1, ?1);"};
    sql::Statement m_fluid{"SELECT FLD_id FROM TBL_FLUID WHERE FLD_code = ?1;"};
    sql::Statement m_placeTag{"SELECT CPG_id FROM TBL_CLP_TAG WHERE CPG_code = ?1 LIMIT 1;"};
    sql::Statement m_meterTag{"SELECT MTG_id FROM TBL_METER_TAG WHERE MTG_code = ?1 LIMIT 1;"};
    sql::Statement m_user{"SELECT USR_id FROM TBL_USERS WHERE USR_usercode = ?1 LIMIT 1;"};
    sql::Statement m_status{"SELECT RCS_id FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_code = ?1;"};
    sql::Statement m_method{"SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = ?1 ORDER BY RMT_id LIMIT 1;"};

    Answers m_fluids;
    Answers m_placeTags;
    Answers m_meterTags;
    Answers m_users;
    Answers m_statuses;
    Answers m_methods;
    std::map<std::pair<int, std::optional<long long>>, long long> m_models;
    std::map<std::tuple<int, std::optional<long long>, ModelDetails>, long long> m_describedModels;
    std::vector<std::optional<long long>> m_positionIds;
    RoundLinesLoad m_lines;
};

// Appends lines to a line file with the bytes oFileStream writes (ISO 8859-1 with
// '?' above U+00FF, or UTF-16LE with FF FE first in an empty file), but a block
// at a time instead of a write per line. A write that fails still fails the
// unload: when its block goes out, or at close. A file that cannot be opened
// fails at the first line, and an unload that stops half-way leaves the lines
// written before it, as the line stream would.
class BlockLineFile {
public:
    BlockLineFile(const std::string& path, int encoding) : m_path(path), m_encoding(encoding) {
        if (encoding != StrConv::ENCODING_ANSI && encoding != StrConv::ENCODING_UTF16LE)
            throw QuarnStreamExceptions::write_exception("Unsupported encoding.");
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (m_fd >= 0 && encoding == StrConv::ENCODING_UTF16LE && ::lseek(m_fd, 0, SEEK_END) == 0) {
            const ssize_t written = ::write(m_fd, "\xFF\xFE", 2);
            (void)written; // as the line stream: a lost mark shows as the first line's failure
        }
        m_buffer.reserve(kBlock + 4 * QuarnLine::LENGTH);
    }

    ~BlockLineFile() {
        if (m_fd < 0)
            return;
        try {
            flush();
        } catch (const std::exception&) {
            // Already failing: the unload's own error is the one reported.
        }
        ::close(m_fd);
    }

    BlockLineFile(const BlockLineFile&) = delete;
    BlockLineFile& operator=(const BlockLineFile&) = delete;

    void putLine(const QuarnLine::quarnLine_t& line) {
        if (m_fd < 0)
            throw QuarnStreamExceptions::write_exception("file is not open");
        for (unsigned int k = 0; k < QuarnLine::LENGTH; ++k) {
            const unsigned int c = static_cast<unsigned int>(line.line[k]);
            if (m_encoding == StrConv::ENCODING_ANSI) {
                m_buffer.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
            } else if (c > 0x10FFFF) {
                m_buffer.append("?\0", 2);
            } else if (c > 0xFFFF) {
                const unsigned int v = c - 0x10000;
                const unsigned int high = 0xD800 + (v >> 10);
                const unsigned int low = 0xDC00 + (v & 0x3FF);
                m_buffer.push_back(static_cast<char>(high & 0xFF));
                m_buffer.push_back(static_cast<char>(high >> 8));
                m_buffer.push_back(static_cast<char>(low & 0xFF));
                m_buffer.push_back(static_cast<char>(low >> 8));
            } else {
                m_buffer.push_back(static_cast<char>(c & 0xFF));
                m_buffer.push_back(static_cast<char>(c >> 8));
            }
        }
        if (m_buffer.size() >= kBlock)
            flush();
    }

    // Writes what is left and closes the file; throws when a write or the close fails.
    void close() {
        if (m_fd < 0)
            return;
        flush();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(errno);
    }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;

    void flush() {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                m_buffer.erase(0, done);
                fail(error);
            }
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }

    [[noreturn]] void fail(int error) {
        std::string message = "Write failed on " + m_path;
        if (error != 0)
            message += std::string(" : ") + std::strerror(error);
        throw QuarnStreamExceptions::write_exception(message);
    }

    std::string m_path;
    int m_encoding;
    int m_fd = -1;
    std::string m_buffer;
};

QF::QuarnType quarnType(const std::wstring& code) {
    QF::QuarnType type = QF::QuarnType::NotSet;
    if (code.size() == 1)
        StrConv::toQuarnType(code.c_str(), type);
    return type;
}

void writeHeader(BlockLineFile& out, long long roundId, sqlite3_stmt* row) {
    RoundQuarnModel header;
    header.setCode(sql::columnText(row, 1));
    header.setName(sql::columnText(row, 2));
    header.setDefaultMeterWheels(static_cast<int>(sql::columnInteger(row, 3, -1)));
    header.setMessage(sql::columnText(row, 4));
    header.setRoundImportDate(static_cast<long>(sql::columnInteger(row, 5, 0)));
    header.setReservedUserCode(sql::columnText(row, 6));

    using Setter = void (RoundQuarnModel::*)(const std::wstring&);
    using IntSetter = void (RoundQuarnModel::*)(int);
    using TypeSetter = void (RoundQuarnModel::*)(const QF::QuarnType&);
    struct AreaSetters {
        Setter label;
        IntSetter position;
        IntSetter length;
        TypeSetter type;
    };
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
        sql::Statement areas("SELECT " + p + "_number, " + p + "_label, " + p + "_position, " + p +
                             "_size, FTY_code FROM " + table + " LEFT JOIN TBL_FIELD_TYPE ON FTY_id = " + p +
                             "_FTY_id WHERE " + p + "_RND_id = ?1;");
        areas.integer(1, roundId).rows([&](sqlite3_stmt* area) {
            const long long number = sql::columnInteger(area, 0, 0);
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

    QuarnLine::quarnLine_t line = header.toQuarnLine();
    if (!header.getBuildErrors().empty())
        throw ModuleQuarn::Exception("Cannot write round " + StringUtils::to_string(header.getCode()) + ": " +
                                     describe(header.getBuildErrors()));
    out.putLine(line);
}

void writeMeters(BlockLineFile& out, long long roundId, const std::wstring& roundCode, RoundLinesUnload& lines) {
    // Column 8 is not read. A collect point's meter line is that of the meter the
    // round brought (the installation no other replaced); its changes follow it.
    sql::Statement select(
        "SELECT CLP_card_order, COALESCE(SBC_informations, CLP_informations), CPG_code, MTR_informations, "
        "MTR_serial_number, MMD_wheels, MTR_revised_serial_number, MTR_revised_wheels, NULL, "
        "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation, "
        "MTR_anomaly, MTR_note, MTR_update_date, FLD_code, "
        "(SELECT RDH_end_date FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 AND "
        "RDH_MRL_id IS NULL "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "(SELECT RDH_meter_index FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 AND "
        "RDH_MRL_id IS NULL "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "RDS_date, RDS_meter_index, RDS_consumption, RCS_code, RMT_value, USR_usercode, "
        "MTR_id, CML_id, CML_CML_replacement_id, MTR_GPS_id, MMD_model, MMD_unit, MMD_index_max, "
        "CML_start_date, SCL_start_date "
        "FROM TBL_COLLECT_POINT "
        "JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id AND (CML_end_date IS NULL OR CML_CML_replacement_id > 0) "
        "AND NOT EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK r WHERE r.CML_CML_replacement_id = "
        "TBL_CLP_MTR_LINK.CML_id) "
        "JOIN TBL_METER ON MTR_id = CML_MTR_id "
        "LEFT JOIN TBL_METER_MODEL ON MMD_id = MTR_MMD_id "
        "LEFT JOIN TBL_FLUID ON FLD_id = MMD_FLD_id "
        "LEFT JOIN TBL_CLP_TAG ON CPG_id = CLP_CPG_id "
        "LEFT JOIN TBL_SBC_CLP_LINK ON SCL_CLP_id = CLP_id "
        "LEFT JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id "
        "LEFT JOIN TBL_READS ON RDS_id = (SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id = CML_id "
        "ORDER BY RDS_current DESC, RDS_date DESC LIMIT 1) "
        "LEFT JOIN TBL_USERS ON USR_id = RDS_USR_id "
        "LEFT JOIN TBL_READ_CONSUMPTION_STATE ON RCS_id = RDS_RCS_id "
        "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDS_RMT_id "
        "WHERE CLP_RND_id = ?1 GROUP BY CLP_id ORDER BY CLP_card_order, CLP_id;");
    const bool ok = select.integer(1, roundId).rows([&](sqlite3_stmt* row) {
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
        if (fluid.size() == 1)
            StrConv::toFluidType(fluid.c_str(), fluidType);
        m.setMeterFluidType(fluidType);
        const long long previousDate = sql::columnInteger(row, 16, 0);
        if (previousDate > 0) {
            m.setMeterPreviousReadingDate(static_cast<long>(previousDate));
            m.setMeterPreviousReadingIndex(sql::columnInteger(row, 17, 0));
        }
        const long long readingDate = sql::columnInteger(row, 18, 0);
        if (readingDate > 0) {
            m.setMeterReadingDate(static_cast<long>(readingDate));
            m.setMeterReadingIndex(sql::columnInteger(row, 19, 0));
            m.setMeterReadingConsumption(sql::columnInteger(row, 20, -1));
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
        // A start date other than the subscriber's (both the time of the load when
        // the line gave no year) is the year the meter was installed.
        const long long installed = sql::columnInteger(row, 31, 0);
        if (sqlite3_column_type(row, 31) != SQLITE_NULL && installed != sql::columnInteger(row, 32, installed))
            m.setMeterInstallationYear(static_cast<long>(installed));
        const long long linkId = sql::columnInteger(row, 25, -1);
        lines.fillHistory(m, linkId);
        QuarnLine::quarnLine_t line = m.toQuarnLine();
        if (!m.getBuildErrors().empty())
            throw ModuleQuarn::Exception("Cannot write meter " + StringUtils::to_string(m.getMeterSerialNumber()) +
                                         " of round " + StringUtils::to_string(roundCode) + ": " +
                                         describe(m.getBuildErrors()));
        out.putLine(line);

        RoundLinesUnload::Meter meter;
        meter.meterId = sql::columnInteger(row, 24, -1);
        meter.linkId = linkId;
        meter.replacementId = sql::columnInteger(row, 26, -1);
        if (sqlite3_column_type(row, 27) != SQLITE_NULL)
            meter.positionId = sql::columnInteger(row, 27, -1);
        meter.serial = m.getMeterSerialNumber();
        meter.roundCode = roundCode;
        meter.modelReference = sql::columnText(row, 28);
        if (sqlite3_column_type(row, 29) != SQLITE_NULL)
            meter.unit = sql::columnReal(row, 29, -1.0);
        meter.indexMax = sql::columnText(row, 30);
        lines.writeLinesOf(meter);
    });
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
    sql::Statement update("UPDATE " + table + " SET " + textColumn + " = ?2 WHERE " + codeColumn + " = ?1;");
    sql::Statement insert("INSERT INTO " + table + " (" + codeColumn + ", " + textColumn +
                          ") SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + codeColumn +
                          " = ?1);");
    Transaction transaction;
    for (const TagQuarnModel& tag : tags) {
        exec(update.text(1, tag.getCode()).text(2, tag.getLabel()), what);
        exec(insert.text(1, tag.getCode()).text(2, tag.getLabel()), what);
    }
    transaction.commit();
    return !tags.empty();
}

// Splits one radio-key line at its separator into the record's fields.
bool splitKeyLine(AMRKeyLine& line) {
    std::wstring raw = line.rawLine;
    while (!raw.empty() && (raw.back() == L'\r' || raw.back() == L'\n'))
        raw.pop_back();
    std::vector<std::wstring> fields;
    std::wstring::size_type from = 0;
    while (true) {
        const auto at = raw.find(line.leading, from);
        fields.push_back(raw.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + 1;
    }
    if (fields.size() != 10)
        return false;
    for (std::wstring& f : fields)
        StrConv::rtrim(f), StrConv::ltrim(f);
    const auto toInt = [](std::wstring text, int& value) { return StrConv::toInt(text, value); };
    line.serialNumber = fields[0];
    line.hardwareVersion = fields[1];
    line.firmwareVersion = fields[2];
    if (!toInt(fields[3], line.wmbusMeterId) || !toInt(fields[4], line.wmbusManufacturerId) ||
        !toInt(fields[5], line.wmbusVersion) || !toInt(fields[6], line.wmbusDeviceType))
        return false;
    line.wmbusMode5Key = fields[7];
    line.wmbusMode7Key = fields[8];
    line.wmbusKeyExchangeKey = fields[9];
    return true;
}

} // namespace

CoreEngine::CoreEngine(const std::string& workDir, bool) : m_workDir(workDir) {}

CoreEngine::~CoreEngine() {
    m_rounds.clear();
    if (m_loaded)
        DBManager::getInstance().closeDatabase();
}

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
        if (!m_loaded)
            DBManager::getInstance().closeDatabase();
    }
    if (onLoaded)
        onLoaded();
}

void CoreEngine::requireDatabase() const {
    if (!m_loaded)
        throw ModuleQuarn::Exception(m_loadError.empty() ? std::string("The round engine is not loaded.")
                                                         : m_loadError);
}

void CoreEngine::loadRounds(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    ParsedRoundFile parsed;
    parseRoundFile(file, encoding, parsed);
    const std::vector<ParsedRound>& rounds = parsed.rounds;
    const bool all = code == ALL_ROUNDS;
    bool found = false;
    for (const ParsedRound& r : rounds)
        found = found || all || r.header.getCode() == code;
    if (!found)
        throw ModuleQuarn::Exception(all ? "No round in file " + file + "."
                                         : "Round " + StringUtils::to_string(code) + " not found in file " + file +
                                               ".");

    RoundLoad load(now());
    sql::Statement sameCode("SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = ?1;");
    // A round loaded again replaces the one the handheld holds, which would drop
    // the readings taken on it: such a load is refused, before anything changes.
    sql::Statement readingsOfRound("SELECT COUNT(*) FROM TBL_READS JOIN TBL_CLP_MTR_LINK ON RDS_CML_id = CML_id "
                                   "JOIN TBL_COLLECT_POINT ON CML_CLP_id = CLP_id "
                                   "JOIN TBL_ROUNDS ON CLP_RND_id = RND_id WHERE RND_code = ?1;");
    for (const ParsedRound& r : rounds) {
        if (!all && r.header.getCode() != code)
            continue;
        long long readings = 0;
        readingsOfRound.text(1, r.header.getCode()).rows([&](sqlite3_stmt* row) {
            readings = sql::columnInteger(row, 0, 0);
        });
        if (readings > 0)
            throw ModuleQuarn::Exception("Round " + StringUtils::to_string(r.header.getCode()) +
                                         " is already on the device with " + std::to_string(readings) +
                                         " reading(s): unload or remove it before loading it again.");
    }
    Transaction transaction;
    QuarnLine::quarnLine_t line;
    std::vector<MeterLines> meters(kMetersPerInsert);
    for (const ParsedRound& r : rounds) {
        if (!all && r.header.getCode() != code)
            continue;
        // A round loaded again replaces the one the handheld holds.
        std::vector<long long> old;
        sameCode.text(1, r.header.getCode()).rows([&](sqlite3_stmt* row) {
            old.push_back(sql::columnInteger(row, 0, -1));
        });
        for (long long id : old)
            removeRoundById(id);

        const long long roundId = load.insertRound(r.header, r.pages);
        const std::size_t end = r.firstMeter + r.meterCount;
        for (std::size_t k = r.firstMeter; k < end; k += kMetersPerInsert) {
            meters.resize(std::min(kMetersPerInsert, end - k));
            for (std::size_t j = k; j < k + meters.size(); ++j) {
                MeterLines& m = meters[j - k];
                parsed.meters.get(j, m.meter);
                m.clearLines();
                for (std::size_t x = parsed.firstExtra[j]; x < parsed.firstExtra[j + 1]; ++x) {
                    parsed.extras.get(x, line);
                    switch (line.line[0]) {
                    case L'2':
                        m.radios.emplace_back(line);
                        break;
                    case L'3':
                        m.changes.emplace_back(line);
                        break;
                    case L'4':
                        m.extendedReadings.emplace_back(line);
                        break;
                    case L'6':
                        m.answers.emplace_back(line);
                        break;
                    default:
                        m.positions.emplace_back(line);
                        break;
                    }
                }
            }
            load.insertMeters(roundId, r.header.getDefaultMeterWheels(), meters);
        }
    }
    transaction.commit();
    load.lines().drop("record information lines", parsed.recordLines);
    load.lines().logDropped(file);
}

void CoreEngine::loadCollectPointTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = loadTags(file, encoding, "TBL_CLP_TAG", "CPG_code", "CPG_text", "adding a tag");
}

void CoreEngine::loadMeterTag(const std::string& file, int encoding) {
    requireDatabase();
    m_lastLoadAccepted = loadTags(file, encoding, "TBL_METER_TAG", "MTG_code", "MTG_text", "adding a message");
}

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
        if (trimmed.empty() || trimmed[0] == L'#')
            continue;
        if (!splitKeyLine(line))
            failLine(file, in.getLineNumber(), "a radio-key line holds ten fields separated by ';'");
        AMRKeyQuarnModel key(line);
        const QE::FieldErrors mandatory = key.getMandatoryErrors();
        if (!mandatory.empty())
            failLine(file, in.getLineNumber(), describe(mandatory));
        keys.push_back(key);
    }
    sql::Statement remove("DELETE FROM TBL_RADIO_KEY WHERE RDK_serialNumber = ?1;");
    sql::Statement insert("INSERT INTO TBL_RADIO_KEY (RDK_serialNumber, RDK_hardwareVersion, RDK_firmwareVersion, "
                          "RDK_wmBusAddress_MeterId, RDK_wmBusAddress_ManufacturerId, RDK_wmBusAddress_Version, "
                          "RDK_wmBusAddress_DeviceType, RDK_wmBusKey_Mode5, RDK_wmBusKey_Mode7, "
                          "RDK_wmBusKeyExchangeKey) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10);");
    Transaction transaction;
    for (const AMRKeyQuarnModel& k : keys) {
        exec(remove.text(1, k.serialNumber), "adding a radio key");
        insert.text(1, k.serialNumber)
            .text(2, k.hardwareVersion)
            .text(3, k.firmwareVersion)
            .integer(4, k.wmBusAddress_MeterId)
            .integer(5, k.wmBusAddress_ManufacturerId)
            .integer(6, k.wmBusAddress_Version)
            .integer(7, k.wmBusAddress_DeviceType)
            .text(8, k.wmBusKey_Mode5)
            .text(9, k.wmBusKey_Mode7)
            .text(10, k.wmBusKeyExchangeKey);
        exec(insert, "adding a radio key");
    }
    transaction.commit();
    m_lastLoadAccepted = !keys.empty();
}

void CoreEngine::loadParameters(const std::string& file, int encoding) {
    requireDatabase();
    std::vector<ParameterQuarnModel> parameters;
    readLines<ParameterLine::parameterLine_t>(file, encoding, ParameterLine::LENGTH,
                                              [&](const ParameterLine::parameterLine_t& line, int n) {
                                                  ParameterQuarnModel parameter(line);
                                                  requireValidLine(parameter, file, n);
                                                  parameters.push_back(parameter);
                                              });
    sql::Statement remove("DELETE FROM TBL_PARAMETERS WHERE PRM_key = ?1;");
    sql::Statement insert("INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) VALUES (?1, ?2);");
    Transaction transaction;
    for (const ParameterQuarnModel& p : parameters) {
        exec(remove.text(1, p.getKey()), "adding a parameter");
        exec(insert.text(1, p.getKey()).text(2, p.getValue()), "adding a parameter");
    }
    transaction.commit();
    m_lastLoadAccepted = !parameters.empty();
}

bool CoreEngine::assertCollectPointTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::Statement("SELECT COUNT(*) FROM TBL_CLP_TAG WHERE CPG_code IS NULL OR CPG_code = '';")
               .firstInteger()
               .value_or(1) == 0;
}

bool CoreEngine::assertMeterTag() {
    if (!m_loaded || !m_lastLoadAccepted)
        return false;
    return sql::Statement("SELECT COUNT(*) FROM TBL_METER_TAG WHERE MTG_code IS NULL OR MTG_code = '';")
               .firstInteger()
               .value_or(1) == 0;
}

void CoreEngine::downloadRoundToQuarnFile(const std::string& file, int encoding, const std::wstring& code) {
    requireDatabase();
    struct Round {
        long long id;
        std::wstring code;
    };
    std::vector<Round> rounds;
    const bool all = code == ALL_ROUNDS;
    sql::Statement select(
        all ? "SELECT RND_id, RND_code FROM TBL_ROUNDS ORDER BY RND_code, RND_id;"
            : "SELECT RND_id, RND_code FROM TBL_ROUNDS WHERE RND_code = ?1 ORDER BY RND_code, RND_id;");
    if (!all)
        select.text(1, code);
    if (!select.rows([&](sqlite3_stmt* row) {
            rounds.push_back({sql::columnInteger(row, 0, -1), sql::columnText(row, 1)});
        }))
        throw ModuleQuarn::Exception("Cannot read the rounds of the handheld database.");
    if (!all && rounds.empty())
        throw ModuleQuarn::Exception("Round " + StringUtils::to_string(code) + " not found.");

    try {
        BlockLineFile out(file, encoding);
        sql::Statement header("SELECT RND_id, RND_code, RND_name, RND_default_wheels, RND_note, RND_import_date, "
                              "(SELECT USR_usercode FROM TBL_USERS WHERE USR_id = RND_default_USR_id) "
                              "FROM TBL_ROUNDS WHERE RND_id = ?1;");
        RoundLinesUnload lines([&out](QuarnLine::quarnLine_t& line) { out.putLine(line); });
        for (const Round& r : rounds) {
            bool written = false;
            header.integer(1, r.id).rows([&](sqlite3_stmt* row) {
                if (!written)
                    writeHeader(out, r.id, row);
                written = true;
            });
            lines.startRound(r.id, r.code);
            if (written)
                lines.writePages(r.id);
            writeMeters(out, r.id, r.code, lines);
        }
        out.close();
    } catch (const ModuleQuarn::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot write file " + file + ": " + e.what());
    }
}

void CoreEngine::downloadParameterToFile(const std::string& file, int encoding) {
    requireDatabase();
    std::vector<ParameterQuarnModel> parameters;
    if (!sql::Statement("SELECT PRM_key, PRM_value FROM TBL_PARAMETERS ORDER BY PRM_id;").rows([&](sqlite3_stmt* row) {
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

std::vector<RoundModel*> CoreEngine::getRoundsList() {
    m_rounds.clear();
    std::vector<RoundModel*> list;
    if (!m_loaded)
        return list;
    sql::Statement("SELECT RND_code, RND_name, RND_last_date_change FROM TBL_ROUNDS ORDER BY RND_code, RND_id;")
        .rows([&](sqlite3_stmt* row) {
            m_rounds.push_back(std::make_unique<RoundModel>(sql::columnText(row, 0), sql::columnText(row, 1),
                                                            static_cast<long>(sql::columnInteger(row, 2, 0))));
            list.push_back(m_rounds.back().get());
        });
    return list;
}

bool CoreEngine::removeRoundById(long long id) {
    // ?1 is the round; the rows hang off its collect points.
    static const char* const places = "(SELECT CLP_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1)";
    const std::string links = std::string("(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN ") + places + ")";
    const std::string meters =
        std::string("(SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN ") + places + ")";
    const std::string subscribers =
        std::string("(SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN ") + places + ")";
    const std::string reads = "(SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id IN " + links + ")";
    // The enquiries that no other round shares, their pages, lines and codes.
    const std::string enquiries =
        "(SELECT ERL_ENQ_id FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id = ?1 AND ERL_ENQ_id NOT IN "
        "(SELECT ERL_ENQ_id FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id <> ?1))";
    const std::string pages = "(SELECT EPL_PGE_id FROM TBL_ENQ_PGE_LINK WHERE EPL_ENQ_id IN " + enquiries + ")";
    const std::string lines = "(SELECT PLL_LNE_id FROM TBL_ENQ_PGE_LNE_LINK WHERE PLL_PGE_id IN " + pages + ")";
    const std::string statements[] = {
        "DELETE FROM TBL_RDS_RDE_LINK WHERE REL_RDS_id IN " + reads + ";",
        "DELETE FROM TBL_ALARM WHERE LRM_RDS_id IN " + reads +
            " OR LRM_RDH_id IN (SELECT RDH_id FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + links + ");",
        "DELETE FROM TBL_READS WHERE RDS_CML_id IN " + links + ";",
        "DELETE FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + links + ";",
        "DELETE FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN " + meters + ";",
        "DELETE FROM TBL_ENQUIRY_RESULT WHERE ENQ_RST_MTR_id IN " + meters + ";",
        "DELETE FROM TBL_UNMOUT_METER WHERE UMT_MTR_id IN " + meters + ";",
        "DELETE FROM TBL_GPS_POSITION WHERE GPS_id IN (SELECT MTR_GPS_id FROM TBL_METER WHERE MTR_id IN " + meters +
            ");",
        "DELETE FROM TBL_METER WHERE MTR_id IN " + meters + ";",
        "DELETE FROM TBL_ADDRESS WHERE ADR_id IN (SELECT SBC_ADR_id FROM TBL_SUBSCRIBERS WHERE SBC_id IN " +
            subscribers + ") OR ADR_id IN (SELECT CLP_ADR_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1);",
        "DELETE FROM TBL_SUBSCRIBERS WHERE SBC_id IN " + subscribers + ";",
        "DELETE FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN " + std::string(places) + ";",
        "DELETE FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + std::string(places) + ";",
        "DELETE FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1;",
        "DELETE FROM TBL_ROUND_METER_AREA WHERE RMA_RND_id = ?1;",
        "DELETE FROM TBL_ROUND_SUBSCRIBER_AREA WHERE RSA_RND_id = ?1;",
        "DELETE FROM TBL_AUTHORISED_USERS WHERE ARS_RND_id = ?1;",
        "DELETE FROM TBL_ENQUIRY_CODE WHERE ENQ_CDE_id IN (SELECT PCL_CDE_id FROM TBL_ENQ_PGE_CDE_LINK WHERE "
        "PCL_PGE_id IN " +
            pages + ") OR ENQ_CDE_id IN (SELECT CLL_CDE_id FROM TBL_ENQ_CDE_LNE_LINK WHERE CLL_LNE_id IN " + lines +
            ");",
        "DELETE FROM TBL_ENQUIRY_LABEL WHERE ENQ_LBL_id IN (SELECT ENQ_LNE_LBL_id FROM TBL_ENQUIRY_LINE WHERE "
        "ENQ_LNE_id IN " +
            lines + ");",
        "DELETE FROM TBL_ENQ_CDE_LNE_LINK WHERE CLL_LNE_id IN " + lines + ";",
        "DELETE FROM TBL_ENQUIRY_LINE WHERE ENQ_LNE_id IN " + lines + ";",
        "DELETE FROM TBL_ENQ_PGE_LNE_LINK WHERE PLL_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQ_PGE_CDE_LINK WHERE PCL_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQUIRY_PAGE WHERE ENQ_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQ_PGE_LINK WHERE EPL_ENQ_id IN " + enquiries + ";",
        "DELETE FROM TBL_ENQUIRY WHERE ENQ_id IN " + enquiries + ";",
        "DELETE FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id = ?1;",
        "DELETE FROM TBL_ROUNDS WHERE RND_id = ?1;",
    };
    for (const std::string& text : statements) {
        sql::Statement statement(text);
        if (!statement.integer(1, id).run())
            return false;
    }
    return true;
}

bool CoreEngine::removeRoundByCode(const std::wstring& code) {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    sql::Statement("SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = ?1;").text(1, code).rows([&](sqlite3_stmt* row) {
        ids.push_back(sql::columnInteger(row, 0, -1));
    });
    if (ids.empty())
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = removeRoundById(id) && removed;
    return removed;
}

bool CoreEngine::removeAllRounds() {
    if (!m_loaded)
        return false;
    std::vector<long long> ids;
    if (!sql::Statement("SELECT RND_id FROM TBL_ROUNDS;").rows([&](sqlite3_stmt* row) {
            ids.push_back(sql::columnInteger(row, 0, -1));
        }))
        return false;
    bool removed = true;
    for (long long id : ids)
        removed = removeRoundById(id) && removed;
    return removed;
}

} // namespace engine
