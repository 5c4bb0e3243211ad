#pragma once
// The items side for the menu's screens: the shipped deals over an in-memory transport (the
// economy's test support), an inventory the test writes, and a support inbox whose unread count
// the test sets.
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/App/ShellServices.h>
#include <Zr/Services/Platform/CustomerSupport.h>

#include "EconomyTestSupport.h"

namespace MenuTests {

struct MenuItems {
  EconomyTest::ItemsFixture items;
  std::shared_ptr<Zr::Services::DesktopCustomerSupportService> support;

  explicit MenuItems(std::shared_ptr<Zr::IPreferences> preferences) {
    std::ifstream file(std::string(ZR_CONTENT_DIR) + "/items/service/deals.json");
    items.deals = EconomyTest::Json::parse(file).at("deals");
    support = std::make_shared<Zr::Services::DesktopCustomerSupportService>(preferences);
    Zr::SetPreferences(preferences);  // the fixture set its own
  }
  // The welcome event's keys and today's ticket, and the daily wins.
  void Own(int loginKeys, bool ticket, int wins) {
    using EconomyTest::Owned;
    items.inventory = EconomyTest::Json::array();
    if (loginKeys > 0)
      items.inventory.push_back(Owned("item.key.daily.login.welcome", {{"quantity", loginKeys}}));
    if (ticket) items.inventory.push_back(Owned("item.ticket.daily.login.welcome", {{"quantity", 1}}));
    if (wins > 0) items.inventory.push_back(Owned("item.ticket.daily.win", {{"quantity", wins}}));
  }
  ZibbleRaiders::App::Configure Configure() {
    return [service = items.service,
            s = support](Kelvora::DependencyInjection::EngineServiceCollection& services) {
      services.AddSingleton<ZibbleRaiders::Items::Client::Engine::IEngineItemService>(
          [service](Kelvora::DependencyInjection::IServiceProvider&) { return service; });
      services.AddSingleton<Zr::Services::ICustomerSupportService>(
          [s](Kelvora::DependencyInjection::IServiceProvider&)
              -> std::shared_ptr<Zr::Services::ICustomerSupportService> { return s; });
    };
  }
};

}  // namespace MenuTests
