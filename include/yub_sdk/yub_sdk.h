/* The whole C interface of yub_sdk: a host includes this one header. */
#ifndef YUB_SDK_YUB_SDK_H_
#define YUB_SDK_YUB_SDK_H_

#include "yub_sdk/yub_sdk_defs.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_data_sync.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_session.h"
#include "yub_sdk/yub_session_online_service.h"
#include "yub_sdk/yub_subscribe_event.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_tools.h"
#include "yub_sdk/yub_user.h"
#include "yub_sdk/yub_robot.h"
#include "yub_sdk/yub_signaling.h"
#include "yub_sdk/yub_pass_through_proxy.h"
#include "yub_sdk/yub_plugin.h"
#include "yub_sdk/yub_ulk.h"
#include "yub_sdk/yub_doctrans.h"

#endif /* YUB_SDK_YUB_SDK_H_ */
