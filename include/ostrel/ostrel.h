/* Ostrel: send documents by e-mail.
 *
 * A host loads libOstrel.so (OstrelU.rpk must lie in the same folder) and calls SendPicByEmail
 * on its user-interface thread with the paths the user chose. The call shows the options dialog,
 * hands one new message to the user's mail program and returns when that is done. */
#ifndef OSTREL_OSTREL_H
#define OSTREL_OSTREL_H

#include <stddef.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <uchar.h>
#endif

typedef struct OstrelPathList {
    size_t nCount;                  /* number of paths */
    const char16_t* const* ppPaths; /* each a zero-terminated UTF-16 path */
} OstrelPathList;

/* Always answers 1. The module only reads the list. */
int SendPicByEmail(const OstrelPathList* pPaths);

typedef int (*PFN_SendPicByEmail)(const OstrelPathList* pPaths);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_OSTREL_H */
