/*
 * Holds two version constants of the chatroom library, a number and a text.
 */
#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

extern "C" {

const double yub_chatroom_sdkVersionNumber = 1.0;
const unsigned char yub_chatroom_sdkVersionString[] =
    "@(#)PROGRAM:yub_chatroom_sdk  PROJECT:yub_chatroom_sdk-1\n";

}  // extern "C"
