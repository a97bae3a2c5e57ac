/*
 * GMap<K,V>: an ordered map, a red-black tree with one heap node per entry.
 *
 * Insertion and removal are single top-down passes (no parent links, no
 * recursion). Keys are unique; inserting a present key keeps the stored value.
 * Removal may move the key and value of the in-order predecessor into the
 * removed entry's node, so no node or value pointer stays valid across Erase.
 * A validated map checks the red-black invariants of the whole tree before and
 * after every Find, Insert, operator[] and Erase, and before it is cleared, and
 * stops the program on a violation. GMapIterator walks the entries in key order.
 *
 * Key order: GString byte-wise, integers unsigned (a negative key sorts after
 * every non-negative one), pointers as uintptr_t, floating point numerically.
 */
#pragma once
#include "core/Error.h"
#include "core/GList.h"
#include "core/GString.h"
#include "core/Types.h"

#include <type_traits>

template <class K, class V>
struct GMapNode
{
    K key;             // the entry's key
    V value;           // the entry's value
    u32 red;           // 1 red, 0 black
    GMapNode* left;    // subtree of smaller keys, or null
    GMapNode* right;   // subtree of greater keys, or null
};

// Three-way key comparison: negative when a sorts before b, 0 when equal.
inline int GMap_KeyCompare(const GString& a, const GString& b)
{
    return GString_Compare(a, b);
}

template <class K>
int GMap_KeyCompare(const K& a, const K& b)
{
    if constexpr (std::is_floating_point_v<K>)
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    else if constexpr (std::is_pointer_v<K>)
    {
        uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    else
    {
        static_assert(std::is_integral_v<K> || std::is_enum_v<K>, "unsupported map key type");
        typedef std::make_unsigned_t<K> U;
        U x = (U)a, y = (U)b;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
}

template <class K, class V>
struct GMap
{
    typedef GMapNode<K, V> Node;

    Node* root;     // the tree, or null when the map is empty
    u32 validated;  // 1: the tree is checked around every access

    explicit GMap(u32 validated = 0) : root(nullptr), validated(validated) {}
    // Same entries, shape, colours and flag as other.
    GMap(const GMap& other) : root(nullptr), validated(other.validated) { CloneSubtree(root, other.root); }
    ~GMap() { Clear(); }

    // Same entries, shape and colours as other; this map keeps its own flag.
    GMap& operator=(const GMap& other)
    {
        if (this != &other)
        {
            Clear();
            CloneSubtree(root, other.root);
        }
        return *this;
    }

    // The new node, or null when key is present (its value is left unchanged).
    Node* Insert(const K& key, const V& value)
    {
        CheckTree();
        Node* node = InsertNode(key, value);
        CheckTree();
        return node;
    }

    // The node holding key, or null.
    Node* Find(const K& key) const
    {
        CheckTree();
        Node* node = FindNode(key);
        CheckTree();
        return node;
    }

    // The value of key, inserted first with the empty value when absent.
    V& operator[](const K& key)
    {
        CheckTree();
        Node* node = FindNode(key);
        if (!node)
            node = InsertNode(key, V());
        CheckTree();
        return node->value;
    }

    // 1 when the entry of key was removed, 0 when it was absent.
    u32 Erase(const K& key)
    {
        CheckTree();
        u32 removed = EraseNode(key);
        CheckTree();
        return removed;
    }

    // Destroys every entry.
    void Clear()
    {
        CheckTree();
        DestroySubtree(root);
        root = nullptr;
    }

    // Black height of the tree under n; stops the program on a violation.
    static u32 Validate(const Node* n)
    {
        if (!n)
            return 1;
        if (n->red && (IsRed(n->left) || IsRed(n->right)))
        {
            G_ASSERT(!"Red violation");
            return 0;
        }
        u32 lh = Validate(n->left);
        u32 rh = Validate(n->right);
        if (lh && rh && lh != rh)
        {
            G_ASSERT(!"Black violation");
            return 0;
        }
        if (lh && rh)
            return n->red ? lh : lh + 1;
        return 0;
    }

    // Post-order: left subtree, right subtree, then value, key and node.
    static void DestroySubtree(Node* n)
    {
        if (!n)
            return;
        DestroySubtree(n->left);
        DestroySubtree(n->right);
        delete n;
    }

    // Stores in link a copy of the subtree under source, node by node.
    static void CloneSubtree(Node*& link, const Node* source)
    {
        if (!source)
        {
            link = nullptr;
            return;
        }
        link = new Node{source->key, source->value, source->red, nullptr, nullptr};
        CloneSubtree(link->left, source->left);
        CloneSubtree(link->right, source->right);
    }

private:
    static constexpr int kLeft = 0, kRight = 1;  // child sides

    // The links as one walk sees them: Head() stands for the false root above
    // the tree, whose right link is the map's root itself.
    struct Walk
    {
        Node*& top;                          // the map's root
        Node* headLeft = nullptr;            // the false root's unused left link
        alignas(Node) unsigned char tag = 0; // gives the false root an address of its own

        explicit Walk(Node*& root) : top(root) {}
        Node* Head() { return reinterpret_cast<Node*>(&tag); }
        Node*& Link(Node* n, int dir)
        {
            if (n == Head())
                return dir == kRight ? top : headLeft;
            return Child(n, dir);
        }
    };

    static Node*& Child(Node* n, int dir) { return dir == kRight ? n->right : n->left; }
    static bool IsRed(const Node* n) { return n && n->red; }

    void CheckTree() const
    {
        if (validated)
            Validate(root);
    }

    // Single rotation of n towards dir; returns the new top of the subtree.
    static Node* Single(Node* n, int dir)
    {
        Node* s = Child(n, !dir);
        Child(n, !dir) = Child(s, dir);
        Child(s, dir) = n;
        n->red = 1;
        s->red = 0;
        return s;
    }

    static Node* Double(Node* n, int dir)
    {
        Child(n, !dir) = Single(Child(n, !dir), !dir);
        return Single(n, dir);
    }

    Node* FindNode(const K& key) const
    {
        Node* n = root;
        while (n)
        {
            int c = GMap_KeyCompare(n->key, key);
            if (c == 0)
                return n;
            n = c < 0 ? n->right : n->left;
        }
        return nullptr;
    }

    Node* InsertNode(const K& key, const V& value)
    {
        if (!root)
        {
            root = new Node{key, value, 1, nullptr, nullptr};
            G_ASSERT(root);
            root->red = 0;
            return root;
        }
        Walk walk(root);
        Node* t = walk.Head();
        Node* g = nullptr;
        Node* p = nullptr;
        Node* q = root;
        int dir = kLeft, last = kLeft;
        Node* result = nullptr;
        for (;;)
        {
            if (!q)
            {
                q = new Node{key, value, 1, nullptr, nullptr};
                Child(p, dir) = q;
                result = q;
            }
            else if (IsRed(q->left) && IsRed(q->right))
            {
                q->red = 1;
                q->left->red = 0;
                q->right->red = 0;
            }
            if (IsRed(q) && IsRed(p))
            {
                int dir2 = walk.Link(t, kRight) == g ? kRight : kLeft;
                walk.Link(t, dir2) = q == Child(p, last) ? Single(g, !last) : Double(g, !last);
            }
            int c = GMap_KeyCompare(q->key, key);
            if (c == 0)
                break;
            last = dir;
            dir = c < 0 ? kRight : kLeft;
            if (g)
                t = g;
            g = p;
            p = q;
            q = Child(q, dir);
        }
        root->red = 0;
        return result;
    }

    // Recolours or rotates on the way down so that q is red or has a red child.
    static void PushRedDown(Walk& walk, Node* g, Node*& p, Node* q, int dir, int last)
    {
        if (IsRed(q) || IsRed(Child(q, dir)))
            return;
        if (IsRed(Child(q, !dir)))
        {
            Node* top = Single(q, dir);
            walk.Link(p, last) = top;
            p = top;
            return;
        }
        Node* s = walk.Link(p, !last);
        if (!s)
            return;
        if (!IsRed(s->left) && !IsRed(s->right))
        {
            p->red = 0;
            s->red = 1;
            q->red = 1;
            return;
        }
        int dir2 = walk.Link(g, kRight) == p ? kRight : kLeft;
        if (IsRed(Child(s, last)))
            walk.Link(g, dir2) = Double(p, last);
        else
            walk.Link(g, dir2) = Single(p, last);
        Node* top = walk.Link(g, dir2);
        q->red = 1;
        top->red = 1;
        top->left->red = 0;
        top->right->red = 0;
    }

    u32 EraseNode(const K& key)
    {
        if (!root)
            return 0;
        Walk walk(root);
        Node* q = walk.Head();
        Node* g = nullptr;
        Node* p = nullptr;
        Node* f = nullptr;
        int dir = kRight;
        while (walk.Link(q, dir))
        {
            int last = dir;
            g = p;
            p = q;
            q = walk.Link(q, dir);
            int c = GMap_KeyCompare(q->key, key);
            dir = c < 0 ? kRight : kLeft;
            if (c == 0)
                f = q;
            PushRedDown(walk, g, p, q, dir, last);
        }
        u32 removed = 0;
        if (f)
        {
            if (f != q)
            {
                f->key = q->key;
                f->value = q->value;
            }
            walk.Link(p, walk.Link(p, kRight) == q ? kRight : kLeft) = q->left ? q->left : q->right;
            delete q;
            removed = 1;
        }
        if (root)
            root->red = 0;
        return removed;
    }
};

// In-order walk of a map: for (it.Begin(); it.current; it.Next()).
template <class K, class V>
struct GMapIterator
{
    typedef GMapNode<K, V> Node;

    Node* current;          // the entry at hand, null before the start and after the end
    const GMap<K, V>* map;  // the map walked
    GList<Node*> stack;     // ancestors still to be visited

    explicit GMapIterator(const GMap<K, V>& map) : current(nullptr), map(&map) {}

    // current = the entry with the smallest key, or null for an empty map.
    void Begin()
    {
        stack.Clear();
        current = map->root;
        while (current && current->left)
        {
            stack.PushBack(current);
            current = current->left;
        }
    }

    // current = the next entry in key order, or null after the last.
    void Next()
    {
        G_ASSERT(current);
        if (current->right)
        {
            stack.PushBack(current);
            current = current->right;
            while (current->left)
            {
                stack.PushBack(current);
                current = current->left;
            }
            return;
        }
        while (stack.count)
        {
            Node* a = stack.Top();
            bool fromRight = current == a->right;
            current = a;
            stack.Remove(stack.last);
            if (!fromRight)
                return;
        }
        current = nullptr;
    }
};
