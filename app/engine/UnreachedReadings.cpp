/*
 * Gathers, while a round's lines are written, the meters they reach, the readings meter lines
 * carry and the installations no change links. After that, unload names in Warn lines each
 * handheld reading left without a line. startRound clears this state before a round. reached,
 * onMeterLine and unreached must all come before unload, which judges each reading by them.
 * m_named keeps a reading from being named twice, and the stray question is asked once and kept
 * across rounds.
 */
#include "UnreachedReadings.h"

#include "EngineText.h"

namespace engine {

namespace sql = engine_sql;

void UnreachedReadings::startRound() {
    m_reachedMeters.clear();
    m_onMeterLine.clear();
    m_unreached.clear();
    m_named.clear();
}

void UnreachedReadings::reached(const UnloadMeter& meter) {
    m_reachedMeters.insert(meter.meterId);
}

void UnreachedReadings::unreached(long long linkId, long long meterId, const std::wstring& serial,
                                  long long cardOrder) {
    m_unreached.push_back({linkId, meterId, serial, cardOrder});
}

std::string UnreachedReadings::unlinkedWhy(const std::wstring& serial, long long cardOrder) {
    return "no meter change links meter " + shownSerial(serial) +
           " to the meter of the line of the collect point of card order " + std::to_string(cardOrder);
}

// Unlinked installations come first, each with its reason. The round's strays follow with no
// unlinked reason, so name takes one from their fitting instead.
void UnreachedReadings::unload(long long roundId, UnloadOutput& out, ReadingAlarms& alarms) {
    // The extra columns follow the reading's own, so the first of them is at index kColumnCount.
    const int after = HandheldReading::kColumnCount;
    for (const Installation& i : m_unreached) {
        const std::string unlinked = unlinkedWhy(i.serial, i.cardOrder);
        std::vector<std::pair<HandheldReading, std::wstring>> readings;
        // All rows are gathered before any is named, so alarms.of runs after this pass is over.
        out.check(m_readingsOf.integer(1, i.link).rows([&](sqlite3_stmt* row) {
            readings.emplace_back(HandheldReading::of(row, 0), sql::columnText(row, after));
        }),
                  "readings");
        for (const auto& [reading, fittedOn] : readings)
            name(reading, i.meter, i.serial, fittedOn, unlinked, out, alarms);
    }
    if (!m_anyStray)
        m_anyStray = m_anyStrayQuery.firstInteger().value_or(1) != 0;
    if (!*m_anyStray)
        return;
    struct Stray {
        HandheldReading reading;
        std::wstring fittedOn, serial;
        long long meter;
    };
    std::vector<Stray> strays;
    out.check(m_strays.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        // A NULL installation meter id becomes -1.
        strays.push_back({HandheldReading::of(row, 0), sql::columnText(row, after), sql::columnText(row, after + 1),
                          sql::columnInteger(row, after + 2, -1)});
    }),
              "readings");
    for (const Stray& s : strays)
        name(s.reading, s.meter, s.serial, s.fittedOn, std::string(), out, alarms);
}

// A reading through a module is its radio line's where the lines reach the meter its
// fitting is on and that meter is its installation's; else no radio line carries its
// module index and alarms.
void UnreachedReadings::name(const HandheldReading& r, long long meterId, const std::wstring& serial,
                             const std::wstring& fittedOn, const std::string& unlinked, UnloadOutput& out,
                             ReadingAlarms& alarms) {
    // Absent and non-handheld readings are skipped; insert fails for a reading already named.
    if (!r.present() || !r.handheld() || !m_named.insert(r.id).second)
        return;
    const bool fittingReached = r.fittingFound && m_reachedMeters.count(r.fittingMeter) != 0;
    // A radio reading whose fitting is on its own installation's meter, reached by the lines, goes
    // out on radio lines.
    if (!r.byHand() && fittingReached && r.fittingMeter == meterId)
        return;
    std::string kinds;
    for (const ReadingAlarms::Alarm& alarm : alarms.of(r.id, out))
        // A raw value of a reading by hand is named with the values no line carries.
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(alarm.kind) + " " + quoted(alarm.name) +
                 (alarm.raw && !r.byHand() ? " (value " + alarm.rawValue + ")" : std::string());
    const std::string reading =
        ": its reading " + r.described() + (kinds.empty() ? "" : " with the alarms of kinds " + kinds);
    if (r.byHand()) {
        out.warn("meter " + shownSerial(serial) + reading + " is not written (" + unlinked + ").");
        return;
    }
    // The reasons are tried in this order: the fitting is gone, the fitting is on another reached
    // meter, the installation is unlinked, else the fitting is on a meter no line names.
    const std::string why =
        !r.fittingFound  ? std::string("no radio line carries a fitting the handheld no longer holds")
        : fittingReached ? "its module is fitted on meter " + shownSerial(fittedOn) +
                               ", whose radio line carries that meter's own readings alone"
        : !unlinked.empty()
            ? unlinked
            : "its module is fitted on meter " + shownSerial(fittedOn) + ", which no line of the round names";
    const std::string what = "the radio module of meter " + shownSerial(serial) + r.moduleText() + reading;
    // A reading the meter line carries loses only its module index and alarms.
    if (m_onMeterLine.count(r.id) != 0)
        out.warn(what + " goes out on the meter line alone: its module index and alarms are not written (" + why +
                 ").");
    else
        out.warn(what + " is not written (" + why + ").");
}

} // namespace engine
