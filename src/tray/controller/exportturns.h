#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

// One copy or save at a time, in the order they were asked for: a second one
// waits until the first has put its files in place and shown its toast.
// Main thread only.
//
//     const std::optional<ExportTurns::Turn> turn = co_await m_turns.take();
//     if (!turn) co_return false;  // the owner went away meanwhile
class ExportTurns
{
    struct State
    {
        bool busy = false;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    ExportTurns() = default;
    ExportTurns(const ExportTurns &) = delete;
    ExportTurns &operator=(const ExportTurns &) = delete;
    // Every waiter resumes at once without a turn.
    ~ExportTurns();

    // Held while it lives; the next waiter gets the turn when it goes.
    class Turn
    {
    public:
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Turn(Turn &&other) noexcept : m_state(std::move(other.m_state)) {}
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        ~Turn();

    private:
        std::shared_ptr<State> m_state;
    };

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept
        {
            if (state->closed || state->busy)
                return state->closed;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { state->waiting.push_back(h); }
        [[nodiscard]] std::optional<Turn> await_resume() const
        {
            if (state->closed)
                return std::nullopt;
            return std::optional<Turn>(std::in_place, state);
        }
    };
    [[nodiscard]] Awaiter take() { return Awaiter{m_state}; }

    [[nodiscard]] bool isBusy() const { return m_state->busy; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
