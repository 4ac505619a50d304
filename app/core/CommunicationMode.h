#pragma once

// How a handheld is reached. The values are stored in `Record::mode` and travel
// between threads as plain ints.
enum CommunicationMode { Wired = 0, Wifi = 1, Cellular = 2 };
