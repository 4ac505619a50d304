#pragma once

// A round file of any size whose meters walk through the values the engine maps:
// every fluid, wheels from the line or from the header, corrected serials, tags
// that the handheld knows and tags it does not, readings with each status, method
// and a known or unknown reader, quotes and accents in the texts (and, in
// UTF-16LE, characters beyond Latin-1), decimal consumption estimates. The same
// arguments always give the same bytes.

#include <MeterSubscriberQuarnModel.h>
#include <QF.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <oFileStream.h>

#include <string>

namespace generated_round {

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

inline MeterSubscriberQuarnModel meter(int i, bool wide) {
    static const QF::MeterFluid fluids[] = {QF::MeterFluid::Blank, QF::MeterFluid::W, QF::MeterFluid::C,
                                            QF::MeterFluid::H,     QF::MeterFluid::E, QF::MeterFluid::G,
                                            QF::MeterFluid::T};
    static const wchar_t* const placeTags[] = {L"", L"01", L"02", L"09", L"05"};
    static const wchar_t* const meterTags[] = {L"", L"01", L"03", L"", L"99", L"", L"05", L""};
    static const wchar_t* const readers[] = {L"", L"#S", L"##", L"ZZ"};
    static const QF::ReadStatus statuses[] = {QF::ReadStatus::Status1, QF::ReadStatus::Status2,
                                              QF::ReadStatus::Status3, QF::ReadStatus::Status4};
    static const QF::ReadMethod methods[] = {QF::ReadMethod::A, QF::ReadMethod::M, QF::ReadMethod::T};

    MeterSubscriberQuarnModel m;
    const std::wstring n = std::to_wstring(i);
    m.setSubscriberCardOrder(i % 10000);
    std::wstring subscriber = L"ABONNE " + n;
    if (i % 7 == 0)
        subscriber += L" \u00c9lo\u00efse";
    if (i % 11 == 0)
        subscriber += L" l'\u00e9t\u00e9 ''";
    if (wide && i % 13 == 0)
        subscriber += L" \u0152uvre \u20ac";
    m.setSubscriberInformation(subscriber);
    m.setSubscriberMarkingCode(placeTags[i % 5]);
    m.setMeterInformation(L"Cpt " + n + (i % 9 == 0 ? L" cave" : L""));
    m.setMeterSerialNumber(L"G" + std::to_wstring(2000000 + i));
    m.setMeterWheels(i % 9 == 0 ? -1 : 4 + i % 4);
    if (i % 17 == 0) {
        m.setMeterCorrectedSerialNumber(L"C" + n);
        m.setMeterCorrectedWheels(6);
    }
    if (i % 19 == 0)
        m.setMeterInstallationYear(1420113600L); // 2015
    if (i % 3 != 0) {
        m.setMeterPreviousReadingDate(1700000000L + i * 86400L % 31536000L);
        m.setMeterPreviousReadingIndex(1000 + i);
    }
    if (i % 4 != 0) {
        m.setMeterMinEstimatedConsumption((i % 100) / 10.0 + 0.125);
        m.setMeterMaxEstimatedConsumption(i * 1.5 + 0.333);
    }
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
    m.setMeterAuthorizedChange(i % 5 != 0);
    m.setMeterFluidType(fluids[i % 7]);
    return m;
}

// Writes the file: one round of `meters` meters, a line of a kind the handheld
// does not keep, then a second round of three meters without default wheels.
// False when a line could not be built.
inline bool write(const std::string& path, int encoding, int meters) {
    const bool wide = encoding == StrConv::ENCODING_UTF16LE;
    oFileStream out(path.c_str(), encoding);
    RoundQuarnModel first = header(L"GEN001", L"TOURNEE GENEREE", 5);
    out.putLine(first.toQuarnLine(), QuarnLine::LENGTH);
    if (!first.getBuildErrors().empty())
        return false;
    for (int i = 1; i <= meters; ++i) {
        MeterSubscriberQuarnModel m = meter(i, wide);
        out.putLine(m.toQuarnLine(), QuarnLine::LENGTH);
        if (!m.getBuildErrors().empty())
            return false;
    }
    out.putLine(L"2" + std::wstring(QuarnLine::DATA_LENGTH - 1, L' '), true);
    RoundQuarnModel second = header(L"GEN002", L"TOURNEE SUIVANTE", -1);
    out.putLine(second.toQuarnLine(), QuarnLine::LENGTH);
    for (int i = meters + 1; i <= meters + 3; ++i)
        out.putLine(meter(i, wide).toQuarnLine(), QuarnLine::LENGTH);
    out.close();
    return true;
}

} // namespace generated_round
