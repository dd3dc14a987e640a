#pragma once
#include <QImage>
#include <QString>
#include <type_traits>
#include <utility>
#include <variant>

#include "pictures/budget.h"

namespace fr {

// Why there is no picture: the reason the warning line gives, and what stopped the work where
// that, and not the file, was the cause. Whoever runs a decode tells by stop whether another
// try may go better: one that ran out of memory beside other decodes may fit alone, one that
// did more work than the UI thread may do may finish beside it. One the file itself failed
// (stop None) fails the same way every time.
struct Failure {
    QString why;
    DecodeStop stop = DecodeStop::None;

    static Failure noMemory() { return {QStringLiteral("not enough memory"), DecodeStop::NoMemory}; }
    // What the meter stopped: cancelled, or more work than it allows.
    static Failure of(const WorkMeter& meter) { return {meter.reason(), meter.stop()}; }
};

// What reading or decoding a picture gives: the file, header or pixels asked for, or the
// failure in their place. A null QImage is no picture: given one, the result is a failure.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value))
    {
        if constexpr (std::is_same_v<T, QImage>) {
            if (std::get<0>(m_value).isNull())
                m_value = Failure{QStringLiteral("cannot be decoded")};
        }
    }
    Result(Failure failure) : m_value(std::move(failure)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value, when ok.
    const T& operator*() const& { return std::get<0>(m_value); }
    T& operator*() & { return std::get<0>(m_value); }
    T&& operator*() && { return std::get<0>(std::move(m_value)); }
    const T* operator->() const { return &std::get<0>(m_value); }
    T* operator->() { return &std::get<0>(m_value); }

    // The failure, when not ok.
    const Failure& failure() const& { return std::get<1>(m_value); }
    Failure&& failure() && { return std::get<1>(std::move(m_value)); }
    // The reason and what stopped the work; empty and None when ok.
    QString why() const { return ok() ? QString() : failure().why; }
    DecodeStop stop() const { return ok() ? DecodeStop::None : failure().stop; }

private:
    std::variant<T, Failure> m_value;
};

// Pixels, or the failure in their place.
using DecodeResult = Result<QImage>;

} // namespace fr
