/*
 * Builds round files for the engine's tests from a running meter number, so that the same
 * arguments always produce the same content. `header` and `meter` fill the models from that
 * number, and `write` turns each one into a line with `toQuarnLine` and puts it through
 * `oFileStream`, reading `getBuildErrors` after each line. `writeMixed` adds the other line types:
 * enquiry pages, answers, radio modules, extended readings, meter changes and positions. Each of
 * these takes the serial of the meter line just written, so it attaches to that meter. Variants
 * are picked by the remainder of the meter number, so what appears depends only on the count asked
 * for.
 */
#pragma once

// A round file of any size whose meters walk through the values the engine maps:
// every fluid, wheels from the line or from the header, corrected serials, tags
// that the handheld knows and tags it does not, readings with each status, method
// and a known or unknown reader, quotes and accents in the texts (and, in
// UTF-16LE, characters beyond Latin-1), decimal consumption estimates. The same
// arguments always give the same bytes.

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <QF.h>
#include <RecordInformationQuarnModel.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <oFileStream.h>

#include <string>
#include <vector>

namespace generated_round {

// The meter area sits at position 1 with length 10, and the subscriber area at position 20 with
// length 4. `write` passes -1 as `defaultWheels` for its second round.
inline RoundQuarnModel header(const std::wstring& code, const std::wstring& name, int defaultWheels) {
    RoundQuarnModel h;
    h.setCode(code);
    h.setName(name);
    h.setDefaultMeterWheels(defaultWheels);
    h.setMessage(L"Bonne tourn\u00e9e, l'\u00e9quipe");
    h.setMeterInformationLabelArea1(L"Etage");
    h.setMeterInformationPositionArea1(1);
    h.setMeterInformationLenghtArea1(10);
    h.setMeterInformationTypeArea1(QF::QuarnType::CodeA);
    h.setSubscriberInformationLabelArea2(L"Code porte");
    h.setSubscriberInformationPositionArea2(20);
    h.setSubscriberInformationLenghtArea2(4);
    h.setSubscriberInformationTypeArea2(QF::QuarnType::CodeN);
    return h;
}

// Every field comes from `i` by remainder. For example, i=18 gives place tag "09" (18%5=3), "Cpt
// 18 cave" and wheels -1 (18%9=0), and no previous reading (18%3=0). Its consumption estimates are
// 1.925 and 27.333, and it has a reading with Status3, method A, reader "##" and consumption 18.
// Its meter tag is "03", its change is authorized and its fluid is E (18%7=4).
inline MeterSubscriberQuarnModel meter(int i, bool wide) {
    // Each table's length matches the divisor used to index it: 7, 5, 8, 4, 4 and 3. Growing or
    // shrinking a table without changing its divisor reads past its end or leaves entries unused.
    static const QF::MeterFluid fluids[] = {QF::MeterFluid::Blank, QF::MeterFluid::W, QF::MeterFluid::C,
                                            QF::MeterFluid::H,     QF::MeterFluid::E, QF::MeterFluid::G,
                                            QF::MeterFluid::T};
    static const wchar_t* const placeTags[] = {L"", L"01", L"02", L"09", L"05"};
    static const wchar_t* const meterTags[] = {L"", L"01", L"03", L"", L"99", L"", L"05", L""};
    static const wchar_t* const readers[] = {L"", L"#S", L"##", L"ZZ"};
    static const QF::ReadStatus statuses[] = {QF::ReadStatus::Status1, QF::ReadStatus::Status2, QF::ReadStatus::Status3,
                                              QF::ReadStatus::Status4};
    static const QF::ReadMethod methods[] = {QF::ReadMethod::A, QF::ReadMethod::M, QF::ReadMethod::T};

    MeterSubscriberQuarnModel m;
    const std::wstring n = std::to_wstring(i);
    // The card order wraps at 10000, so meter 10001 gets order 1 again.
    m.setSubscriberCardOrder(i % 10000);
    std::wstring subscriber = L"ABONNE " + n;
    if (i % 7 == 0)
        subscriber += L" \u00c9lo\u00efse";
    if (i % 11 == 0)
        subscriber += L" l'\u00e9t\u00e9 ''";
    // U+0152 and U+20AC lie outside Latin-1, so they are added only when the file is written as
    // UTF-16LE.
    if (wide && i % 13 == 0)
        subscriber += L" \u0152uvre \u20ac";
    m.setSubscriberInformation(subscriber);
    m.setSubscriberMarkingCode(placeTags[i % 5]);
    m.setMeterInformation(L"Cpt " + n + (i % 9 == 0 ? L" cave" : L""));
    // The serial is "G" followed by 2000000+i, so it is distinct for every i; for example, i=5
    // gives G2000005.
    m.setMeterSerialNumber(L"G" + std::to_wstring(2000000 + i));
    // Wheels are -1 when i is a multiple of 9, and otherwise cycle from 4 to 7.
    m.setMeterWheels(i % 9 == 0 ? -1 : 4 + i % 4);
    if (i % 17 == 0) {
        m.setMeterCorrectedSerialNumber(L"C" + n);
        m.setMeterCorrectedWheels(6);
    }
    if (i % 19 == 0)
        m.setMeterInstallationYear(1420113600L); // 2015
    if (i % 3 != 0) {
        // `%` binds like `*` and groups left to right, so the day offset is (i*86400)%31536000 and
        // stays within 365 days. For example, i=400 gives 34560000%31536000 = 3024000.
        m.setMeterPreviousReadingDate(1700000000L + i * 86400L % 31536000L);
        m.setMeterPreviousReadingIndex(1000 + i);
    }
    if (i % 4 != 0) {
        // Meters whose number is a multiple of 4 carry no estimates. i=37 gives a minimum of
        // 0.3+0.125 = 0.425 and a maximum of 55.5+0.333 = 55.833.
        m.setMeterMinEstimatedConsumption((i % 100) / 10.0 + 0.125);
        m.setMeterMaxEstimatedConsumption(i * 1.5 + 0.333);
    }
    // Only multiples of 6 carry a current reading. Its date advances 37 seconds per meter.
    if (i % 6 == 0) {
        m.setMeterReadingDate(1733000000L + i * 37L);
        m.setMeterReadingIndex(2000 + i);
        m.setMeterReadingStatus(statuses[i % 4]);
        m.setMeterReadingConsumption(i % 50);
        m.setMeterReadingMethod(methods[i % 3]);
        m.setMeterReadingUserCode(readers[i % 4]);
    }
    m.setMeterMarkingCode(meterTags[i % 8]);
    if (i % 10 == 0)
        m.setMeterMessage(L"Chien l'aboie");
    if (i % 12 == 0)
        m.setMeterLastUpdateDate(1730000000L + i);
    // A change is not authorized on multiples of 5.
    m.setMeterAuthorizedChange(i % 5 != 0);
    m.setMeterFluidType(fluids[i % 7]);
    return m;
}

// Writes the file: one round of `meters` meters, then a second round of three
// meters without default wheels. False when a line could not be built.
inline bool write(const std::string& path, int encoding, int meters) {
    // The decision to add characters beyond Latin-1 rests only on the requested encoding.
    const bool wide = encoding == StrConv::ENCODING_UTF16LE;
    oFileStream out(path.c_str(), encoding);
    RoundQuarnModel first = header(L"GEN001", L"TOURNEE GENEREE", 5);
    // The line is written before its build errors are read. On an error the function returns at
    // once, so the file ends with the line that failed.
    out.putLine(first.toQuarnLine(), QuarnLine::LENGTH);
    if (!first.getBuildErrors().empty())
        return false;
    for (int i = 1; i <= meters; ++i) {
        MeterSubscriberQuarnModel m = meter(i, wide);
        out.putLine(m.toQuarnLine(), QuarnLine::LENGTH);
        if (!m.getBuildErrors().empty())
            return false;
    }
    // The second header passes -1 as the default wheels. Its three meters continue the numbering
    // from `meters`+1, so their serials never repeat those of the first round.
    RoundQuarnModel second = header(L"GEN002", L"TOURNEE SUIVANTE", -1);
    out.putLine(second.toQuarnLine(), QuarnLine::LENGTH);
    for (int i = meters + 1; i <= meters + 3; ++i)
        out.putLine(meter(i, wide).toQuarnLine(), QuarnLine::LENGTH);
    out.close();
    return true;
}

// A line of this type holding blanks only, for the models made from a line.
inline QuarnLine::quarnLine_t blankLine(wchar_t type) {
    // The buffer must hold `DATA_LENGTH`+2 characters: the type at index 0, blanks through
    // `DATA_LENGTH`-1, then CR and LF.
    QuarnLine::quarnLine_t line;
    line.line[0] = type;
    for (unsigned int i = 1; i < QuarnLine::DATA_LENGTH; ++i)
        line.line[i] = L' ';
    line.line[QuarnLine::DATA_LENGTH] = L'\r';
    line.line[QuarnLine::DATA_LENGTH + 1] = L'\n';
    return line;
}

// The three pages of the mixed round's enquiry: codes A to C (and D on page 2),
// a coded question, a number and a text.
inline EnquiryDefinitionQuarnModel page(int p) {
    EnquiryDefinitionQuarnModel d;
    d.setPageNumber(std::to_wstring(p));
    d.setLabelA(L"Oui");
    d.setLabelB(L"Non");
    d.setLabelC(L"Ne sait pas");
    if (p == 2)
        d.setLabelD(L"Acc\u00e8s refus\u00e9");
    d.setArea1Label(L"Question " + std::to_wstring(p));
    d.setArea1Type(QF::EnquiryAreaType::C);
    d.setArea1Size(1);
    // The list gives the codes area 1 accepts. Only page 2 admits D, which matches its extra
    // label.
    d.setArea1List(p == 2 ? L"ABCD" : L"ABC");
    d.setArea2Label(L"Occupants");
    d.setArea2Type(QF::EnquiryAreaType::N);
    d.setArea2Size(2);
    // Page 3 has no remark area. `answer` fills area 4 only on pages 1 and 2 for the same reason.
    if (p != 3) {
        d.setArea4Label(L"Remarque");
        d.setArea4Type(QF::EnquiryAreaType::A);
        d.setArea4Size(30);
    }
    d.setOrder(p);
    return d;
}

// The model starts from a blank '6' line, and only the setters below change it.
inline EnquiryResultQuarnModel answer(int i, int p, const std::wstring& serial) {
    EnquiryResultQuarnModel a(blankLine(L'6'));
    a.setPageNumber(std::to_wstring(p));
    a.setMeterSerialNumber(serial);
    a.setLastModificationDate(1733400000L + i * 60L);
    a.setArea1Mode(QF::EnquiryAreaMode::U);
    // The code cycles through A to C by (i+p)%3. For example, i=10 answers C on page 1, A on page
    // 2 and B on page 3.
    a.setArea1Code(std::wstring(1, static_cast<wchar_t>(L'A' + (i + p) % 3)));
    a.setArea2Mode(QF::EnquiryAreaMode::R);
    a.setArea2Result(std::to_wstring(i % 7));
    // Only multiples of 20 carry a remark, and only on pages that define area 4.
    if (p != 3 && i % 20 == 0) {
        a.setArea4Mode(QF::EnquiryAreaMode::U);
        a.setArea4Result(L"Compteur au fond \u00e0 gauche");
    }
    return a;
}

// Odd and even meters get two different module profiles (reference, unit, maximum index and sensor
// port), because `i % 2` is used as a truth value.
inline AMRQuarnModel radio(int i, const std::wstring& serial) {
    AMRQuarnModel r;
    // The installation date cycles over 50 days.
    r.setInstallationDate(1497823200L + (i % 50) * 86400L);
    r.setMeterReference(i % 2 ? L"MULTICAL 21" : L"CYBLE V2");
    r.setMeterSerialNumber(serial);
    r.setSensorPort(i % 2);
    r.setMeterMaxIndex(i % 2 ? 99999 : 999999);
    r.setMeterUnit(i % 2 ? 0.001 : 1.0);
    r.setReferance(i % 2 ? L"WMBUS-K" : L"CYBLE5");
    r.setSerialNumber(L"R" + std::to_wstring(9000000 + i));
    r.setInternalSerialNumber(L"I" + std::to_wstring(7000000 + i));
    r.setData(L"00112233445566778899AABBCCDD" + std::to_wstring(i % 100));
    r.setMaxIndex(i % 2 ? 999999999 : 99999999);
    r.setPreviousReadingDate(1700000000L + (i % 200) * 3600L);
    r.setPreviousMeterIndex(1000.5 + i);
    r.setPreviousAmrIndex(100000 + i);
    r.setPulseWeight(2.5);
    r.setPreviousAmrStatus(std::to_wstring(i % 3));
    if (i % 9 == 0)
        r.setPreviousAlarmLeakCurrent(true);
    // Multiples of 6 carry a current reading. The fraud flag is true only on multiples of 12.
    if (i % 6 == 0) {
        r.setCurrentReadingDate(1733000000L + i * 17L);
        r.setCurrentMeterIndex(1200.25 + i);
        r.setCurrentAmrIndex(120000 + i);
        r.setCurrentAlarmFraudPastOrCurrent(i % 12 == 0);
        r.setCurrentAlarmOverFlowPastOrCurrent(true);
        r.setCurrentAmrStatus(L"16");
    }
    // The external flag is set only when i%4 is 1: true when i%8 is 1, false when i%8 is 5, and
    // left unset on every other meter.
    if (i % 4 == 1)
        r.setExternamAMR(i % 8 == 1);
    // Multiples of 15 record two failed reads.
    if (i % 15 == 0) {
        r.setLastReadFailDate(1733100000L + i * 60L);
        r.setReadFailCount(2);
    }
    return r;
}

inline ExtendedAMRQuarnModel extendedReading(int i, const std::wstring& serial) {
    ExtendedAMRQuarnModel x;
    x.setMeterReference(i % 2 ? L"MULTICAL 21" : L"CYBLE V2");
    x.setMeterSerialNumber(serial);
    x.setAmrReference(i % 2 ? L"WMBUS-K" : L"CYBLE5");
    x.setAmrSerialNumber(L"R" + std::to_wstring(9000000 + i));
    x.setAmrSensorPort(i % 2);
    x.setReadingDate(1733200000L + i * 60L);
    x.setMeterIndex(1300.125 + i);
    x.setBackflowIndex(i % 5 == 0 ? 2.5 : 0.0);
    x.setLeakAlarm(i % 7 == 0);
    x.setBattryAlarm(i % 11 == 0);
    // The slot count ranges from 4 (i%15 = 0) to 18, which equals the length of each setter table
    // below, so `k` never indexes past them.
    const int slotCount = 4 + i % 15;
    const long base = 1730000000L + (i % 30) * 3600L;
    const double index = 900.0 + i;
    const QF::AmrAlarms digits[] = {QF::AmrAlarms::Alarm0, QF::AmrAlarms::Alarm1, QF::AmrAlarms::Alarm4,
                                    QF::AmrAlarms::NotSet};
    using Setters = void (ExtendedAMRQuarnModel::*)(const long&);
    // The member-function pointer tables list the history slots in order. Entry k must be slot
    // k+1, because the loop numbers the slots by position.
    static const Setters dates[] = {
        &ExtendedAMRQuarnModel::setHistory1DateTime,  &ExtendedAMRQuarnModel::setHistory2DateTime,
        &ExtendedAMRQuarnModel::setHistory3DateTime,  &ExtendedAMRQuarnModel::setHistory4DateTime,
        &ExtendedAMRQuarnModel::setHistory5DateTime,  &ExtendedAMRQuarnModel::setHistory6DateTime,
        &ExtendedAMRQuarnModel::setHistory7DateTime,  &ExtendedAMRQuarnModel::setHistory8DateTime,
        &ExtendedAMRQuarnModel::setHistory9DateTime,  &ExtendedAMRQuarnModel::setHistory10DateTime,
        &ExtendedAMRQuarnModel::setHistory11DateTime, &ExtendedAMRQuarnModel::setHistory12DateTime,
        &ExtendedAMRQuarnModel::setHistory13DateTime, &ExtendedAMRQuarnModel::setHistory14DateTime,
        &ExtendedAMRQuarnModel::setHistory15DateTime, &ExtendedAMRQuarnModel::setHistory16DateTime,
        &ExtendedAMRQuarnModel::setHistory17DateTime, &ExtendedAMRQuarnModel::setHistory18DateTime};
    using IndexSetters = void (ExtendedAMRQuarnModel::*)(double);
    static const IndexSetters indexes[] = {
        &ExtendedAMRQuarnModel::setHistory1Index,  &ExtendedAMRQuarnModel::setHistory2Index,
        &ExtendedAMRQuarnModel::setHistory3Index,  &ExtendedAMRQuarnModel::setHistory4Index,
        &ExtendedAMRQuarnModel::setHistory5Index,  &ExtendedAMRQuarnModel::setHistory6Index,
        &ExtendedAMRQuarnModel::setHistory7Index,  &ExtendedAMRQuarnModel::setHistory8Index,
        &ExtendedAMRQuarnModel::setHistory9Index,  &ExtendedAMRQuarnModel::setHistory10Index,
        &ExtendedAMRQuarnModel::setHistory11Index, &ExtendedAMRQuarnModel::setHistory12Index,
        &ExtendedAMRQuarnModel::setHistory13Index, &ExtendedAMRQuarnModel::setHistory14Index,
        &ExtendedAMRQuarnModel::setHistory15Index, &ExtendedAMRQuarnModel::setHistory16Index,
        &ExtendedAMRQuarnModel::setHistory17Index, &ExtendedAMRQuarnModel::setHistory18Index};
    using AlarmSetters = void (ExtendedAMRQuarnModel::*)(const QF::AmrAlarms&);
    static const AlarmSetters alarms[] = {
        &ExtendedAMRQuarnModel::setHistory1Alarms,  &ExtendedAMRQuarnModel::setHistory2Alarms,
        &ExtendedAMRQuarnModel::setHistory3Alarms,  &ExtendedAMRQuarnModel::setHistory4Alarms,
        &ExtendedAMRQuarnModel::setHistory5Alarms,  &ExtendedAMRQuarnModel::setHistory6Alarms,
        &ExtendedAMRQuarnModel::setHistory7Alarms,  &ExtendedAMRQuarnModel::setHistory8Alarms,
        &ExtendedAMRQuarnModel::setHistory9Alarms,  &ExtendedAMRQuarnModel::setHistory10Alarms,
        &ExtendedAMRQuarnModel::setHistory11Alarms, &ExtendedAMRQuarnModel::setHistory12Alarms,
        &ExtendedAMRQuarnModel::setHistory13Alarms, &ExtendedAMRQuarnModel::setHistory14Alarms,
        &ExtendedAMRQuarnModel::setHistory15Alarms, &ExtendedAMRQuarnModel::setHistory16Alarms,
        &ExtendedAMRQuarnModel::setHistory17Alarms, &ExtendedAMRQuarnModel::setHistory18Alarms};
    // Slot dates are one day apart from `base`, and indexes rise 1.5 per slot. For example, i=3
    // gives 7 slots starting at 1730010800 with index 903.0, and its last slot, k=6, takes Alarm7
    // because 3%4 is 3.
    for (int k = 0; k < slotCount; ++k) {
        (x.*dates[k])(base + k * 86400L);
        (x.*indexes[k])(index + k * 1.5);
        // A slot whose digit is unset is incomplete; only the last slot of some readings is.
        (x.*alarms[k])(k == slotCount - 1 && i % 4 == 3 ? QF::AmrAlarms::Alarm7 : digits[k % 3]);
    }
    return x;
}

// `writeMixed` calls this only on multiples of 25. For example, i=25 gives new serial N5000025, 6
// wheels, index 40 and installation date 1733050000+90000.
inline MeterChangeQuarnModel meterChange(int i, const std::wstring& serial) {
    MeterChangeQuarnModel c;
    c.setOldMeterSerialNumber(serial);
    c.setNewMeterSerialNumber(L"N" + std::to_wstring(5000000 + i));
    c.setNewMeterWheelsNumber(5 + i % 3);
    // The new index is 0 on multiples of 4.
    c.setNewMeterIndex(i % 4 == 0 ? 0 : 15 + i);
    // The offset is (i*3600)%864000, so installation dates stay within ten days.
    c.setNewMeterInstallationDate(1733050000L + i * 3600L % 864000L);
    return c;
}

inline ExtendedDataQuarnModel position(int i, const std::wstring& serial) {
    ExtendedDataQuarnModel d;
    d.setMeterSerialNumber(serial);
    // Latitude rises and longitude falls by 0.0001 per meter, so every position differs.
    d.setLatitude(48.8566 + i * 0.0001);
    d.setLongitude(-1.5536 - i * 0.0001);
    // Only even meters get an altitude, and only multiples of 3 get a score.
    if (i % 2 == 0)
        d.setAltitude(35.5 + i % 10);
    d.setAccuracy(4.25);
    d.setUpdateDate(1733300000L + i * 60L);
    if (i % 3 == 0) {
        d.setScoreType(L"Q");
        d.setScoreValue(std::to_wstring(i % 100));
    }
    return d;
}

// A meter of the mixed round: the generated meter with billing history slots.
inline MeterSubscriberQuarnModel mixedMeter(int i, bool wide) {
    // This overrides the reader code that `meter` set. i%12 = 6 implies a multiple of 6, so the
    // meter already holds a reading for this code to replace.
    MeterSubscriberQuarnModel m = meter(i, wide);
    // A reader the handheld does not know yet.
    if (i % 12 == 6)
        m.setMeterReadingUserCode(L"AB9");
    // Even meters get two history slots. Slot 2's type is E on multiples of 4 and M otherwise.
    if (i % 2 == 0) {
        m.setMeterHistory1ReadingType(L"R");
        m.setMeterHistory1ReadingDate(1690000000L + (i % 30) * 86400L);
        m.setMeterHistory1Consumption(30 + i % 40);
        m.setMeterHistory2ReadingType(i % 4 == 0 ? L"E" : L"M");
        m.setMeterHistory2ReadingDate(1675000000L + (i % 30) * 86400L);
        m.setMeterHistory2Consumption(i % 25);
    }
    return m;
}

// Appends a built line; false when the model could not build it.
template <typename Model> bool put(oFileStream& out, Model& model) {
    // The line is written whatever its build errors are, so a failure still leaves the rest of the
    // file in place.
    const QuarnLine::quarnLine_t line = model.toQuarnLine();
    out.putLine(line, QuarnLine::LENGTH);
    return model.getBuildErrors().empty();
}

// A round with every line type: the header reserved for a reader, the enquiry's
// three pages, then per meter its line followed by, for every third meter, a radio
// module and an extended reading, for every 25th a meter change, answers to the
// three pages for every tenth and a GPS position for every fourth; a record
// information line closes the round. The lines that follow a meter come in the
// order an unload writes them (2, 3, 4, 6, 7).
inline bool writeMixed(const std::string& path, int encoding, int meters) {
    const bool wide = encoding == StrConv::ENCODING_UTF16LE;
    oFileStream out(path.c_str(), encoding);
    bool ok = true;
    RoundQuarnModel h = header(L"MIX001", L"TOURNEE RADIO", 5);
    h.setReservedUserCode(L"R7");
    h.setConsumtionLimit(L"50");
    // `put` comes before `&& ok` so that it runs even after an earlier failure. The other way
    // round, short-circuiting would stop writing lines once `ok` turns false.
    ok = put(out, h) && ok;
    for (int p = 1; p <= 3; ++p) {
        EnquiryDefinitionQuarnModel d = page(p);
        ok = put(out, d) && ok;
    }
    for (int i = 1; i <= meters; ++i) {
        MeterSubscriberQuarnModel m = mixedMeter(i, wide);
        ok = put(out, m) && ok;
        // The serial is read back from the built meter so that every line that follows names the
        // same meter.
        const std::wstring serial = m.getMeterSerialNumber();
        // Radio and extended reading use the same divisor but are split around the meter change.
        // On multiples of 75 all three appear, in the order radio, change, extended.
        if (i % 3 == 0) {
            AMRQuarnModel r = radio(i, serial);
            ok = put(out, r) && ok;
        }
        if (i % 25 == 0) {
            MeterChangeQuarnModel c = meterChange(i, serial);
            ok = put(out, c) && ok;
        }
        if (i % 3 == 0) {
            ExtendedAMRQuarnModel x = extendedReading(i, serial);
            ok = put(out, x) && ok;
        }
        if (i % 10 == 0)
            for (int p = 1; p <= 3; ++p) {
                EnquiryResultQuarnModel a = answer(i, p, serial);
                ok = put(out, a) && ok;
            }
        if (i % 4 == 0) {
            ExtendedDataQuarnModel d = position(i, serial);
            ok = put(out, d) && ok;
        }
    }
    // The record starts from a blank '9' line and counts only the meters of this single round.
    RecordInformationQuarnModel record(blankLine(L'9'));
    record.setRoundNumber(1);
    record.setMeterNumber(meters);
    ok = put(out, record) && ok;
    // The file is closed on every path, and `ok` reports whether any line failed to build.
    out.close();
    return ok;
}

} // namespace generated_round
