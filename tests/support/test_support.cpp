#include "support/recording_dialogs.h"
