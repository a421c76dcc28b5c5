#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace testsupport {

// QCoro::waitFor for any result: QCoro's own needs a default-constructible
// value, which Result<T, E> is not.
template<typename T>
T waitFor(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(std::move(task));
    } else {
        auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> {
            co_return co_await std::move(t);
        };
        return std::move(*QCoro::waitFor(wrap(std::move(task))));
    }
}

} // namespace testsupport
