/*
 * Defines the version constants, a number and an @(#) marked text.
 */
#include "yub_sdk/yub_sdk_defs.h"

extern "C" {

const double yub_sdkVersionNumber = 1.0;
const unsigned char yub_sdkVersionString[] = "@(#)PROGRAM:yub_sdk  PROJECT:yub_sdk-1\n";

}  // extern "C"
