#pragma once
// The sheets a reader opens from one post: thanking the channel with ЦЮ,
// the post's comments, and sending the post onward. The post card presents
// each full screen and closes it through its callbacks.
#include "channels/CommentsSheet.h"
#include "channels/PaySheet.h"
#include "channels/RepostSheet.h"
