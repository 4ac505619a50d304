/*
 * Packs the meter-line values a load reads into one byte buffer and reads them back: add() appends
 * one line's values with Packer and records where they start; get() unpacks from that offset with
 * Unpacker into a model. Both walk the same fields in the same order, each with the same encoding.
 * Nothing in the bytes marks a field's type or end, so a field added, moved or retyped in one must
 * be matched in the other, or every later field is misread.
 */
#include "MeterLineStore.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Appends to a string it borrows, so that string must outlive it.
class Packer {
public:
    explicit Packer(std::string& bytes) : m_bytes(bytes) {}

    void unsignedNumber(std::uint64_t value) {
        // Seven bits per byte, low bits first, with the high bit set while more follow: 300 goes
        // out as 0xAC then 0x02, and a 64-bit value takes at most ten bytes.
        while (value >= 0x80) {
            m_bytes += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        m_bytes += static_cast<char>(value);
    }
    // Zigzag, so that the usual -1 of an unset value takes one byte.
    void number(long long value) {
        const auto bits = static_cast<std::uint64_t>(value);
        // Shifting left and flipping all bits for a negative value maps 0, -1, 1, -2 to 0, 1, 2,
        // 3, so -1 becomes 1.
        unsignedNumber((bits << 1) ^ (value < 0 ? ~std::uint64_t(0) : 0));
    }
    void decimal(double value) {
        char raw[sizeof value];
        // The double's bytes go out as they lie in memory, in native byte order; decimal() on the
        // reading side copies the same count back.
        std::memcpy(raw, &value, sizeof value);
        m_bytes.append(raw, sizeof value);
    }
    void text(const std::wstring& value) {
        // Length first, then each character as its own variable-length number, so a character
        // below 128 takes one byte.
        unsignedNumber(value.size());
        for (wchar_t c : value)
            unsignedNumber(static_cast<std::uint32_t>(c));
    }

private:
    std::string& m_bytes;
};

class Unpacker {
public:
    // Holds no end bound: each read assumes the bytes were written by Packer in this same field
    // order.
    explicit Unpacker(const char* at) : m_at(reinterpret_cast<const unsigned char*>(at)) {}

    std::uint64_t unsignedNumber() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *m_at++;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
    }
    long long number() {
        const std::uint64_t bits = unsignedNumber();
        // Undoes the zigzag: ~(bits & 1) + 1 is all ones for odd bits and 0 for even, so 1 gives 0
        // ^ all ones = -1 and 4 gives 2 ^ 0 = 2.
        return static_cast<long long>((bits >> 1) ^ (~(bits & 1) + 1));
    }
    double decimal() {
        double value = 0;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::wstring text() {
        // Sizes the string from its length prefix, then fills each character in turn.
        std::wstring value(unsignedNumber(), L'\0');
        for (wchar_t& c : value)
            c = static_cast<wchar_t>(unsignedNumber());
        return value;
    }

private:
    const unsigned char* m_at;
};

} // namespace

void MeterLineStore::add(const MeterSubscriberQuarnModel& m) {
    // The offset is taken before packing, so m_starts[i] is where line i begins and size() counts
    // the lines added.
    m_starts.push_back(m_bytes.size());
    Packer p(m_bytes);
    p.number(m.getSubscriberCardOrder());
    p.text(m.getSubscriberInformation());
    p.text(m.getSubscriberMarkingCode());
    p.text(m.getMeterHistory1ReadingType());
    p.number(m.getMeterHistory1ReadingDate());
    p.number(m.getMeterHistory1Consumption());
    p.text(m.getMeterHistory2ReadingType());
    p.number(m.getMeterHistory2ReadingDate());
    p.number(m.getMeterHistory2Consumption());
    p.text(m.getMeterHistory3ReadingType());
    p.number(m.getMeterHistory3ReadingDate());
    p.number(m.getMeterHistory3Consumption());
    p.text(m.getMeterHistory4ReadingType());
    p.number(m.getMeterHistory4ReadingDate());
    p.number(m.getMeterHistory4Consumption());
    p.text(m.getMeterInformation());
    p.text(m.getMeterSerialNumber());
    p.number(m.getMeterWheels());
    p.text(m.getMeterCorrectedSerialNumber());
    p.number(m.getMeterCorrectedWheels());
    p.number(m.getMeterInstallationYear());
    p.number(m.getMeterPreviousReadingDate());
    p.number(m.getMeterPreviousReadingIndex());
    p.decimal(m.getMeterMinEstimatedConsumption());
    p.decimal(m.getMeterMaxEstimatedConsumption());
    p.number(m.getMeterReadingDate());
    p.number(m.getMeterReadingIndex());
    // Enumerations go out as their integer value; get() casts them back to the same types.
    p.number(static_cast<long long>(m.getMeterReadingStatus()));
    p.number(m.getMeterReadingConsumption());
    p.number(static_cast<long long>(m.getMeterReadingMethod()));
    p.text(m.getMeterMarkingCode());
    p.text(m.getMeterMessage());
    p.number(m.getMeterLastUpdateDate());
    // Stored as 0 or 1; get() reads any nonzero value as true.
    p.number(m.getMeterAuthorizedChange() ? 1 : 0);
    p.number(static_cast<long long>(m.getMeterFluidType()));
    p.text(m.getMeterReadingUserCode());
}

void MeterLineStore::get(std::size_t index, MeterSubscriberQuarnModel& m) const {
    // at() throws std::out_of_range for an index not below size().
    Unpacker u(m_bytes.data() + m_starts.at(index));
    // These narrowing casts undo the widening to long long done in add(), so each value comes back
    // as it went in.
    m.setSubscriberCardOrder(static_cast<int>(u.number()));
    m.setSubscriberInformation(u.text());
    m.setSubscriberMarkingCode(u.text());
    m.setMeterHistory1ReadingType(u.text());
    m.setMeterHistory1ReadingDate(static_cast<long>(u.number()));
    m.setMeterHistory1Consumption(u.number());
    m.setMeterHistory2ReadingType(u.text());
    m.setMeterHistory2ReadingDate(static_cast<long>(u.number()));
    m.setMeterHistory2Consumption(u.number());
    m.setMeterHistory3ReadingType(u.text());
    m.setMeterHistory3ReadingDate(static_cast<long>(u.number()));
    m.setMeterHistory3Consumption(u.number());
    m.setMeterHistory4ReadingType(u.text());
    m.setMeterHistory4ReadingDate(static_cast<long>(u.number()));
    m.setMeterHistory4Consumption(u.number());
    m.setMeterInformation(u.text());
    m.setMeterSerialNumber(u.text());
    m.setMeterWheels(static_cast<int>(u.number()));
    m.setMeterCorrectedSerialNumber(u.text());
    m.setMeterCorrectedWheels(static_cast<int>(u.number()));
    m.setMeterInstallationYear(static_cast<long>(u.number()));
    m.setMeterPreviousReadingDate(static_cast<long>(u.number()));
    m.setMeterPreviousReadingIndex(u.number());
    m.setMeterMinEstimatedConsumption(u.decimal());
    m.setMeterMaxEstimatedConsumption(u.decimal());
    m.setMeterReadingDate(static_cast<long>(u.number()));
    m.setMeterReadingIndex(u.number());
    m.setMeterReadingStatus(static_cast<QF::ReadStatus>(u.number()));
    m.setMeterReadingConsumption(u.number());
    m.setMeterReadingMethod(static_cast<QF::ReadMethod>(u.number()));
    m.setMeterMarkingCode(u.text());
    m.setMeterMessage(u.text());
    m.setMeterLastUpdateDate(static_cast<long>(u.number()));
    m.setMeterAuthorizedChange(u.number() != 0);
    m.setMeterFluidType(static_cast<QF::MeterFluid>(u.number()));
    m.setMeterReadingUserCode(u.text());
}

} // namespace engine
