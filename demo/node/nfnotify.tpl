~D ~T  ~E  ~N (~G bytes) from ~U: ~O
