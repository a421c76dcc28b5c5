#pragma once

#include <utility>
#include <variant>

// A value or the reason it could not be made. g++ 12 has no std::expected.
template<typename E>
struct Failure
{
    // Spelled out: clang 14 (the fuzz build) cannot initialise an aggregate
    // from parentheses, as in Failure(reason).
    Failure(E e) : error(std::move(e)) {}
    E error;
};

template<typename E>
Failure(E) -> Failure<E>;

template<typename T, typename E>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> f) : m_v(std::in_place_index<1>, std::move(f.error)) {}

    [[nodiscard]] bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] const T &value() const & { return std::get<0>(m_v); }
    [[nodiscard]] T &value() & { return std::get<0>(m_v); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_v)); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] T &operator*() & { return value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }
    [[nodiscard]] T *operator->() { return &value(); }
    [[nodiscard]] const E &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, E> m_v;
};

// A result that carries no value: success, or the reason for failing.
template<typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(Failure<E> f) : m_failed(true), m_error(std::move(f.error)) {}

    [[nodiscard]] bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const E &error() const { return m_error; }

private:
    bool m_failed = false;
    E m_error{};
};
