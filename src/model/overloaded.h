#pragma once

// Builds one visitor for std::visit out of several lambdas.
template<typename... F>
struct Overloaded : F...
{
    using F::operator()...;
};
// Spelled out for compilers without deduction from aggregate bases (clang 14,
// which the fuzz build uses).
template<typename... F>
Overloaded(F...) -> Overloaded<F...>;
