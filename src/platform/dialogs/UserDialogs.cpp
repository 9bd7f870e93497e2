#include "platform/dialogs/UserDialogs.h"
