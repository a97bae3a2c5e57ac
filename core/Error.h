/*
 * Fatal errors, always-on checks and console diagnostics.
 *
 * C_FatalError appends its message to "error.log", shows it in the error box and
 * exits with 0xBADDC0DE. G_ASSERT is the positioned check (expression, file, line,
 * then abort); C_CHECK is the message check that goes through C_FatalError.
 * Neither form is ever compiled out.
 */
#pragma once

#define C_FATAL_EXIT_CODE 0xBADDC0DE

[[noreturn]] void C_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void C_ShowErrorAndExit(const char* text);
void C_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void C_AssertFailed(const char* expr, const char* file, int line);

#define G_ASSERT(expr) ((expr) ? (void)0 : C_AssertFailed(#expr, __FILE__, __LINE__))
#define C_CHECK(expr) \
    ((expr) ? (void)0 : C_FatalError("-ASSERT-\nThis test expression is false:\n%s\n", #expr))
// C_CHECK that reports text in place of the expression's own spelling.
#define C_CHECK_TEXT(expr, text) \
    ((expr) ? (void)0 : C_FatalError("-ASSERT-\nThis test expression is false:\n%s\n", text))
