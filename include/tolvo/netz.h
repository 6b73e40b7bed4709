/* Tolvo netz module: HTTP and HTTPS requests, and the response records they return.
 *
 * Every request runs to its end inside the call (at most "zeitlimit_ms", default 30000, for
 * connecting, every redirect and the body). Only http and https URLs, also for redirects; no
 * proxy, not even one named in the environment; TLS is always verified ("tls_pruefen" is
 * accepted but never switches verification off; "ca_datei" names an extra PEM file of trusted
 * certificates). Redirects are followed by our own rules: 301/302/303 go on as GET without a
 * body, 307/308 keep method and body, at most 10 requests. The request sends "User-Agent:
 * tolvo-netz/0.3" unless a "header" option replaces it. A body of more than 1 GiB is refused.
 * Passwords in URLs show as "***" in messages.
 *
 * The options map (optsH) is read when argCount reaches it: 2 for hole, hole_text and pinge,
 * 4 for the sende functions. Keys: "header" and "parameter" (maps of texts; parameters are
 * merged into the query, which is then written sorted by name; names keep their case),
 * "zeitlimit_ms" (ganz > 0), "folge_redirects" (bool), "ca_datei" (text), "tls_pruefen" (bool).
 * Failures raise "netz.<op>: ..." and return 0. */
#ifndef TOLVO_NETZ_H
#define TOLVO_NETZ_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GET: the response record, whatever its status. */
uintptr_t tolvo_netz_hole(uintptr_t urlH, uintptr_t optsH, int8_t argCount, int64_t line,
                          int64_t col);
/* GET: the body as a new text; raises on a status outside 200-299 and on invalid UTF-8. */
uintptr_t tolvo_netz_hole_text(uintptr_t urlH, uintptr_t optsH, int8_t argCount, int64_t line,
                               int64_t col);
/* HEAD: the status code (404 too); 0 when raised. */
int64_t tolvo_netz_pinge(uintptr_t urlH, uintptr_t optsH, int8_t argCount, int64_t line,
                         int64_t col);
/* A request of the method (GET, POST, PUT, DELETE, PATCH, HEAD, OPTIONS, any case) with the
 * text as its body (an empty text is a body of length 0). */
uintptr_t tolvo_netz_sende(uintptr_t methodH, uintptr_t urlH, uintptr_t bodyH, uintptr_t optsH,
                           int8_t argCount, int64_t line, int64_t col);
/* The same with a byte string (empty or 0: no body). */
uintptr_t tolvo_netz_sende_bytes(uintptr_t methodH, uintptr_t urlH, uintptr_t bodyH,
                                 uintptr_t optsH, int8_t argCount, int64_t line, int64_t col);
/* The same with the compact JSON of the value, sent as "application/json; charset=utf-8"
 * unless a "header" option names a Content-Type. */
uintptr_t tolvo_netz_sende_json(uintptr_t methodH, uintptr_t urlH, uintptr_t datenH,
                                uintptr_t optsH, int8_t argCount, int64_t line, int64_t col);

/* Response records. 0 (and anything that is not a response record) gives 0 or false. The
 * byte string, header map (lower-case names, values joined with ", ") and URL (of the first
 * request, after the query merge) are the record's own. */
int64_t tolvo_antwort_status(uintptr_t h);
uintptr_t tolvo_antwort_bytes(uintptr_t h);
uintptr_t tolvo_antwort_header(uintptr_t h);
/* Milliseconds until the head of the final response arrived, redirects included. */
int64_t tolvo_antwort_dauer_ms(uintptr_t h);
uintptr_t tolvo_antwort_url(uintptr_t h); /* the URL's text */
/* 1 when the status is 200-299. */
int8_t tolvo_antwort_erfolgreich(uintptr_t h);
/* The body as a text, made once and kept; raises on invalid UTF-8. */
uintptr_t tolvo_antwort_inhalt(uintptr_t h, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
