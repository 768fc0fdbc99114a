// The host's boolean, the reasons of its last failure, the mark of a
// printf-like function, of a test that rarely holds and of a function
// that rarely runs.
#ifndef KORVANE_TYPES_KORV_H
#define KORVANE_TYPES_KORV_H

// A function formatting like printf, its format the f-th parameter and its
// arguments from the a-th: the compiler checks every call.
// KV_RARELY(test): the test, laid out so that the path where it fails is
// the straight one (a debug line, a list that changed).
// KV_COLD: a function that rarely runs (an error line); the code that calls
// it is moved out of the way of the code around it.
#if defined(__GNUC__)
#define KV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define KV_RARELY(test) __builtin_expect(!!(test), 0)
#define KV_COLD __attribute__((cold))
#else
#define KV_PRINTF(f, a)
#define KV_RARELY(test) (test)
#define KV_COLD
#endif

typedef int mBOOL;
enum { mFALSE = 0, mTRUE = 1 };

typedef enum {
    ME_NOERROR = 0,
    ME_FORMAT,       // 1 bad format of a line or argument
    ME_COMMENT,      // 2 a comment or blank line
    ME_ALREADY,      // 3 already in the requested state
    ME_DELAYED,      // 4 postponed to a later moment
    ME_NOTALLOWED,   // 5 refused at this moment
    ME_BADREQ,       // 6 request that makes no sense for the record
    ME_ARGUMENT,     // 7 bad argument
    ME_NULLRESULT,   // 8 a call returned nothing
    ME_MAXREACHED,   // 9 a fixed limit is full
    ME_NOTUNIQ,      // 10 more than one match
    ME_NOTFOUND,     // 11 no match
    ME_NOFILE,       // 12 no such file
    ME_NOMEM,        // 13 out of memory
    ME_BADMEMPTR,    // 14 an address that is not code
    ME_OSNOTSUP,     // 15 the platform cannot answer
    ME_DLOPEN,       // 16 a library would not load
    ME_DLMISSING,    // 17 a library lacks a needed export
    ME_DLERROR,      // 18 a library would not close
    ME_IFVERSION,    // 19 incompatible interface version
} KORV_ERRNO;

extern KORV_ERRNO korv_errno;

#endif
