/* Names the library a marker library stands in for: its only use is its
 * name (the build gives it a placeholder one), which the marker records as the
 * library it needs, and which the test writes over with the real library's
 * path. Loaded in its stead, the marker brings the real library along, so that
 * the run goes on as it would and only the marker's line tells. */
int tsMarkerNeeds(void) {
    return 0;
}
