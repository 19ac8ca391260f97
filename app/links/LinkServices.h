#pragma once
// What the hub and the game page need of link handling, as small interfaces the app system
// implements: tagging outgoing promotional links with the device's vendor id, and keeping the
// inviting user of an invitation link as a pending friend request.

#include <string>

namespace Vantor {

class VendorLinkTagger {
  public:
    virtual ~VendorLinkTagger() = default;
    // A promotional link with "vendorId" set to the device's vendor id; any other link unchanged.
    virtual std::string AddVendorIDToURL(const std::string& url) const = 0;
};

class FriendInvitations {
  public:
    virtual ~FriendInvitations() = default;
    virtual void AddDeepLinkFriendRequest(const std::string& friendId) = 0;
};

}  // namespace Vantor
