#pragma once

// Choices drawn from one seed, the same again for the same seed: the generated
// cases of a test that prints its seed.

#include <QRandomGenerator>

#include <initializer_list>

namespace support {

class SeededDraw {
public:
    explicit SeededDraw(quint64 seed) : m_random(quint32(seed ^ (seed >> 32))) {}
    template <typename T> T one(std::initializer_list<T> choices) {
        return *(choices.begin() + m_random.bounded(int(choices.size())));
    }

private:
    QRandomGenerator m_random;
};

} // namespace support
