#pragma once

#include "LineDates.h"
#include "LoadReport.h"

#include <AMRQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <QE.h>
#include <QuarnLine.h>

namespace engine {
namespace line_check {

// What the load refuses of one line of a round file taken on its own (not where it
// stands in its file): the fields that do not parse (a date past 2038 is read
// whole), the mandatory fields and the groups its model wants whole, less what a line
// written from a handheld may lack, which the load accepts and counts in `report`
// when there is one. `model`: the line's model made from `line`. The check of a round
// file and the gate of an unload both ask it, so that what an unload writes is what
// a load takes.
QE::FieldErrors refused(const QuarnLine::quarnLine_t& line, MeterSubscriberQuarnModel& model,
                        LoadReport* report = nullptr);
QE::FieldErrors refused(const QuarnLine::quarnLine_t& line, AMRQuarnModel& model, LoadReport* report = nullptr);
template <typename Model>
QE::FieldErrors refused(const QuarnLine::quarnLine_t& line, Model& model, LoadReport* = nullptr) {
    QE::FieldErrors errors = line_dates::widen(line, model);
    const QE::FieldErrors mandatory = model.getMandatoryErrors();
    errors.insert(errors.end(), mandatory.begin(), mandatory.end());
    return errors;
}

} // namespace line_check
} // namespace engine
