// The plug-in's own log lines, under its log tag, and its debug variable.
#ifndef KV_TRACE_LOG_PLUGIN_H
#define KV_TRACE_LOG_PLUGIN_H

#include "sdk/sdk_types.h"

#if defined(__GNUC__)
#define KV_LOG_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KV_LOG_FORMAT
#endif

extern cvar_t init_plugin_debug;

void log_init(const char *cvarname);
void LOG_DEV(const char *fmt, ...) KV_LOG_FORMAT;    // only while "developer" is non-zero
void LOG_ERROR(const char *fmt, ...) KV_LOG_FORMAT;
void LOG_MSG(const char *fmt, ...) KV_LOG_FORMAT;

#endif
