#include "LineCheck.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace line_check {

// A reading whose status or consumption the meter line has no value for goes out
// without it (an unload says so in a Warn line): such a line is accepted when its
// reading has its date, index and method.
QE::FieldErrors refused(const QuarnLine::quarnLine_t& line, MeterSubscriberQuarnModel& meter, LoadReport* report) {
    QE::FieldErrors errors = line_dates::widen(line, meter);
    bool partReading = false;
    for (const QE::FieldError& error : meter.getMandatoryErrors()) {
        if (error == QE::FieldError{426, QE::MANDATORY_GROUP_PARTLY_SET})
            partReading = true;
        else
            errors.push_back(error);
    }
    if (partReading && (meter.getMeterReadingDate() <= 0 || meter.getMeterReadingIndex() < 0 ||
                        meter.getMeterReadingMethod() == QF::ReadMethod::NotSet))
        errors.push_back({426, QE::MANDATORY_GROUP_PARTLY_SET});
    else if (partReading && report)
        report->acceptBlank(meter.getMeterReadingStatus() == QF::ReadStatus::NotSet
                                ? "meter lines with a reading without status"
                                : "meter lines with a reading without consumption");
    return errors;
}

// A radio line whose only missing mandatory fields are those a module the handheld
// described cannot have is accepted, with a Warn line per field: no column of the
// handheld holds the pulse weight or the previous module status (a status that is a
// number excepted), and a module fitted or replaced in the field (the demo round's
// among them), or one an extended reading alone described, may have no fitting date,
// meter maximum or unit, reference, internal serial, data, maximum index or previous
// reading. A round unloaded from a handheld lacks them, and it must load onto
// another. The meter, the module's serial and its sensor port are still required.
QE::FieldErrors refused(const QuarnLine::quarnLine_t& line, AMRQuarnModel& radio, LoadReport* report) {
    static const struct {
        int column;
        const char* kind;
    } kLackable[] = {
        {2, "radio module lines without an installation date"},
        {40, "radio module lines without a meter maximum index"},
        {50, "radio module lines without a meter unit"},
        {56, "radio module lines without a module reference"},
        {88, "radio module lines without an internal serial number"},
        {104, "radio module lines without module data"},
        {232, "radio module lines without a pulse weight"},
        {242, "radio module lines without a maximum index"},
        {252, "radio module lines without a previous reading"},
        {290, "radio module lines without a previous module status"},
    };
    QE::FieldErrors errors = line_dates::widen(line, radio);
    std::vector<const char*> lacking;
    for (const QE::FieldError& error : radio.getMandatoryErrors()) {
        bool lackable = false;
        // The previous reading's index, module index and alarm word go with its date.
        const int column = error.column == 260 || error.column == 276 || error.column == 286 ? 252 : error.column;
        for (const auto& l : kLackable)
            if (error.code == QE::MANDATORY_UNSET && column == l.column) {
                lackable = true;
                if (std::find(lacking.begin(), lacking.end(), l.kind) == lacking.end())
                    lacking.push_back(l.kind);
            }
        if (!lackable)
            errors.push_back(error);
    }
    if (report && errors.empty())
        for (const char* kind : lacking)
            report->accept(kind);
    return errors;
}

} // namespace line_check
} // namespace engine
