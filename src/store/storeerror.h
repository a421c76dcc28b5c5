#pragma once

#include "model/result.h"

#include <QString>

// Why a tray store operation failed.
enum class StoreError {
    fileSystem, // a file or folder could not be made, read, written, listed or moved
    encoding, // a value could not be encoded as JSON
    decoding, // a file's contents are not what the store wrote
    locked, // another instance holds the tray folder
    notLoaded, // the tray has not been loaded, so writing could replace what is on disk
    duplicate, // a capture with that identifier is already filed
};

struct StoreFailure
{
    StoreError reason = StoreError::fileSystem;
    QString path; // the file or folder concerned, when there is one
    QString detail; // the system's or the decoder's own words

    // One sentence with the whole path, for logs and the model's last error,
    // e.g. after "The tray could not be loaded: ".
    [[nodiscard]] QString description() const;
    // The reason first, then only the file's or folder's own name, for a
    // message where the user acted (a toast of three short lines): a long
    // path must not push the reason out of sight.
    [[nodiscard]] QString brief() const;

    friend bool operator==(const StoreFailure &, const StoreFailure &) = default;
};

template<typename T>
using StoreResult = Result<T, StoreFailure>;

// Unwraps a StoreResult or returns its failure from the enclosing function.
#define STORE_TRY(var, expr)                                                                       \
    auto var##_result_ = (expr);                                                                   \
    if (!var##_result_)                                                                            \
        return Failure{var##_result_.error()};                                                     \
    auto var = std::move(var##_result_).value()

// For StoreResult<void>.
#define STORE_CHECK(expr)                                                                          \
    do {                                                                                           \
        auto check_result_ = (expr);                                                               \
        if (!check_result_)                                                                        \
            return Failure{check_result_.error()};                                                 \
    } while (false)
