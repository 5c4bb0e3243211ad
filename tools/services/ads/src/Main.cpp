/*
 * Hands the command line to the ad service and returns its exit code.
 */
#include "LocalServices/Ads/AdsService.h"

int main(int argc, char** argv) { return LocalServices::Ads::RunAdsServiceMain(argc, argv); }
